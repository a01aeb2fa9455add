#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reads one command's arguments, in the order the command asks for them. The first
// missing or ill-typed argument throws ArgumentError, which the dispatcher turns into
// the rejection text; it never leaves the bridge.
//
// Arguments that name files or folders (see kPathKeys in the source) arrive in the escaped
// form the listing gives paths whose bytes are not valid UTF-8 (text/path_escape.hpp);
// text() and text_list() hand the commands the path's real bytes, so every command that takes
// a path reaches exactly the file that was listed.
class ArgumentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ArgReader {
public:
  ArgReader(std::string_view command, const nlohmann::json &args);

  std::string text(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint64_t> optional_count(std::string_view key) const;
  std::uint64_t count(std::string_view key) const;
  // True when `key` is given (and not null).
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // A sequence of records, each read by an ArgReader of its own (valid while this one is).
  std::vector<ArgReader> records(std::string_view key) const;
  // Rejects the call for a value of `key` that has the right type but is not allowed.
  [[noreturn]] void reject(std::string_view key, std::string_view reason) const;

  // A JSON type an argument must have, and its name in the rejection text.
  struct Expected {
    bool (*accepts)(const nlohmann::json &value);
    std::string_view name;
  };

private:
  const nlohmann::json *find(std::string_view key) const;
  // `value` when it is of the expected type; otherwise fails.
  const nlohmann::json &checked(std::string_view key, const nlohmann::json &value,
                                const Expected &expected) const;
  const nlohmann::json &require(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;
  [[noreturn]] void fail_type(std::string_view key, const nlohmann::json &value,
                              std::string_view expected) const;

  std::string command_;
  const nlohmann::json &args_;
};
