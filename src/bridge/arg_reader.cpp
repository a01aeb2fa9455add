/*
 * Looks up a command's arguments in its JSON object and returns them as C++ values, or throws
 * ArgumentError with a text that names the key and the command. Required readers go through
 * require() and then checked(); optional ones start from find() and skip the check when nothing is
 * there. Texts under path keys are unescaped on the way out.
 */
#include "bridge/arg_reader.hpp"

#include "text/path_escape.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr ArgReader::Expected kString{[](const nlohmann::json &value) { return value.is_string(); },
                                      "a string"};
constexpr ArgReader::Expected kSequence{
    [](const nlohmann::json &value) { return value.is_array(); }, "a sequence"};
constexpr ArgReader::Expected kBoolean{
    [](const nlohmann::json &value) { return value.is_boolean(); }, "a boolean"};
constexpr ArgReader::Expected kRecord{[](const nlohmann::json &value) { return value.is_object(); },
                                      "a record"};
// A parsed integer without a minus sign is stored as unsigned, so -1 fails here, and so does 3.0,
// which is a floating-point number.
constexpr ArgReader::Expected kCount{
    [](const nlohmann::json &value) { return value.is_number_unsigned(); },
    "a non-negative integer"};

// The argument keys whose texts are file or folder paths.
constexpr std::array<std::string_view, 9> kPathKeys = {"filePath",     "files",    "sourcePaths",
                                                       "targetFolder", "path",     "folderPath",
                                                       "userPath",     "fileName", "fileNames"};

// `value` must already be known to be a string, as get_ref throws the JSON library's own error
// otherwise. The key is matched exactly, including its case.
std::string text_value(std::string_view key, const nlohmann::json &value) {
  const auto &text = value.get_ref<const std::string &>();
  if (std::find(kPathKeys.begin(), kPathKeys.end(), key) == kPathKeys.end()) {
    return text;
  }
  return unescape_path(text);
}

} // namespace

// Only the command name is copied; the JSON is held by reference and must outlive the reader.
ArgReader::ArgReader(std::string_view command, const nlohmann::json &args)
    : command_(command), args_(args) {}

const nlohmann::json *ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) {
    return nullptr;
  }
  auto it = args_.find(key);
  // An explicit null counts as absent, so a required key given as null is reported as missing.
  if (it == args_.end() || it->is_null()) {
    return nullptr;
  }
  return &*it;
}

const nlohmann::json &ArgReader::require(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    fail(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return *value;
}

void ArgReader::fail(std::string_view key, std::string_view reason) const {
  // A missing `url` of `open_external` reads: invalid args `url` for command `open_external`:
  // command open_external missing required key url.
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: " + std::string(reason));
}

void ArgReader::fail_type(std::string_view key, const nlohmann::json &value,
                          std::string_view expected) const {
  // A number given for a text reads "invalid type: number, expected a string".
  fail(key,
       "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected));
}

const nlohmann::json &ArgReader::checked(std::string_view key, const nlohmann::json &value,
                                         const Expected &expected) const {
  if (!expected.accepts(value)) {
    fail_type(key, value, expected.name);
  }
  return value;
}

std::string ArgReader::text(std::string_view key) const {
  return text_value(key, checked(key, require(key), kString));
}

std::vector<std::string> ArgReader::text_list(std::string_view key) const {
  const nlohmann::json &value = checked(key, require(key), kSequence);
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const nlohmann::json &item : value) {
    // Items are checked under the list's own key, so that key decides whether they are unescaped
    // and is the one named in the error. The first bad item rejects the whole list.
    texts.push_back(text_value(key, checked(key, item, kString)));
  }
  return texts;
}

bool ArgReader::boolean(std::string_view key) const {
  return checked(key, require(key), kBoolean).get<bool>();
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  // Optional covers absence only: a value of the wrong type still throws.
  return text_value(key, checked(key, *value, kString));
}

std::optional<std::uint64_t> ArgReader::optional_count(std::string_view key) const {
  const nlohmann::json *value = find(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return checked(key, *value, kCount).get<std::uint64_t>();
}

std::uint64_t ArgReader::count(std::string_view key) const {
  return checked(key, require(key), kCount).get<std::uint64_t>();
}

std::vector<ArgReader> ArgReader::records(std::string_view key) const {
  const nlohmann::json &value = checked(key, require(key), kSequence);
  std::vector<ArgReader> records;
  records.reserve(value.size());
  for (const nlohmann::json &item : value) {
    // Each reader refers to its item inside the original JSON, not to the local vector. Its errors
    // name the inner key, without the record's position.
    records.emplace_back(command_, checked(key, item, kRecord));
  }
  return records;
}

void ArgReader::reject(std::string_view key, std::string_view reason) const {
  fail(key, reason);
}
