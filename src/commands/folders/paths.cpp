/*
 * Finds folders by path or by name, reads the start of a file as base64, and hands paths and URLs
 * to the desktop's opener. A folder name is looked for in a few usual places under the home
 * folder, and counts as resolved only when the match is unique. Slices can be written through the
 * JSON library or straight into text.
 */
#include "commands/folders/paths.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "platform/opener.hpp"
#include "text/base64.hpp"
#include "text/json_text.hpp"
#include "text/path_escape.hpp"
#include "text/utf8.hpp"

#include <array>
#include <cstdlib>

namespace {

std::string home_folder() {
  const char *home = std::getenv("HOME");
  // An unset HOME and one that is not valid UTF-8 are treated alike, as an empty string.
  if (home == nullptr || !is_valid_utf8(home)) {
    return {};
  }
  return home;
}

} // namespace

nlohmann::ordered_json to_json(const ResolveResult &result) {
  nlohmann::ordered_json json;
  json["resolved"] = result.resolved;
  json["path"] = result.path ? nlohmann::ordered_json(escape_path(*result.path)) : nullptr;
  json["candidates"] = nlohmann::ordered_json::array();
  for (const std::string &candidate : result.candidates) {
    json["candidates"].push_back(escape_path(candidate));
  }
  return json;
}

nlohmann::ordered_json to_json(const ReadSliceResult &result) {
  nlohmann::ordered_json json;
  json["data"] = optional_text(result.data);
  json["error"] = optional_text(result.error);
  return json;
}

std::string to_json_text(const ReadSliceResult &result) {
  std::string text;
  // The 64 extra bytes leave room for the keys and a short error, so the large data part need not
  // be moved as the text grows; a longer error merely makes the string grow.
  text.reserve((result.data ? result.data->size() : 0) + 64);
  text += "{\"data\":";
  // Base64 uses no character that JSON must escape, so the data can be appended as it is; the
  // error text goes through a JSON helper.
  append_base64_or_null(text, result.data);
  text += ",\"error\":" + json_string_or_null(result.error);
  text += '}';
  return text;
}

ResolveResult resolve_path(const std::optional<std::string> &folder_name,
                           const std::optional<std::string> &user_path) {
  // A given path settles the matter: `folder_name` is ignored, and a path that is not a folder is
  // not followed by a search.
  if (user_path) {
    if (is_folder(*user_path)) {
      return ResolveResult{true, *user_path, {}};
    }
    return ResolveResult{false, std::nullopt, {}};
  }
  const std::string home = home_folder();
  // Without a name each candidate is the search folder itself with a trailing slash, so those that
  // exist are all listed.
  const std::string name = folder_name.value_or("");
  const std::array<std::string, 5> search_folders = {
      home + "/Desktop", home + "/Pictures", home + "/Downloads", home + "/Documents", home};
  ResolveResult result;
  for (const std::string &folder : search_folders) {
    std::string candidate = folder;
    candidate += '/';
    candidate += name;
    if (is_folder(candidate)) {
      result.candidates.push_back(std::move(candidate));
    }
  }
  // With matches in both Desktop and Pictures, `resolved` stays false and `path` empty, and the
  // caller gets both candidates to choose from.
  if (result.candidates.size() == 1) {
    result.resolved = true;
    result.path = result.candidates.front();
  }
  return result;
}

ReadSliceResult read_file_slice(const std::string &file_path,
                                std::optional<std::uint64_t> byte_length) {
  const std::uint64_t wanted = byte_length.value_or(kMaxSliceLength);
  // The limit is applied while the value is still 64 bits wide, before the cast to size_t. No
  // length given means the maximum, and a larger request is cut to it without an error.
  const auto length = static_cast<std::size_t>(wanted < kMaxSliceLength ? wanted : kMaxSliceLength);
  const auto head = read_file_head(file_path, length);
  if (!head) {
    return ReadSliceResult{std::nullopt, error_text(head.error())};
  }
  return ReadSliceResult{base64_encode(head.value()), std::nullopt};
}

void open_path(const std::string &path) {
  xdg_opener().open(path);
}

void open_external(const std::string &url) {
  xdg_opener().open(url);
}
