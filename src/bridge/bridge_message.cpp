#include "bridge/bridge_message.hpp"

namespace {

// True when arrays and objects in the JSON `text` nest more than `limit` levels deep. Brackets
// inside strings do not count; the text need not be valid JSON.
bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        return true;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

} // namespace

std::variant<BridgeCall, std::string> parse_bridge_message(std::string_view text) {
  if (nested_deeper_than(text, kMaxMessageDepth)) {
    return "invalid bridge message: arguments nested too deeply (more than " +
           std::to_string(kMaxMessageDepth) + " levels)";
  }
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  if (!call.is_object()) {
    return std::string("invalid bridge message: missing cmd");
  }
  auto name = call.find("cmd");
  if (name == call.end() || !name->is_string()) {
    return std::string("invalid bridge message: missing cmd");
  }
  BridgeCall parsed{name->get<std::string>(), nlohmann::json::object()};
  auto args = call.find("args");
  if (args != call.end()) {
    parsed.args = std::move(*args); // the arguments (a photo's base64 among them) are not copied
  }
  return parsed;
}
