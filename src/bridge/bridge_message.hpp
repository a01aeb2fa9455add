#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

// One call as the page sends it: {"cmd": NAME, "args": {...}}.
struct BridgeCall {
  std::string name;
  nlohmann::json args; // an empty object when the message has none
};

// A message nested deeper than this (the message object itself is one level) is refused before
// it is parsed: parsing, copying and freeing JSON all recurse once per level.
inline constexpr int kMaxMessageDepth = 64;

// The call in a message's JSON text, or the rejection text when the text is not a call.
std::variant<BridgeCall, std::string> parse_bridge_message(std::string_view text);
