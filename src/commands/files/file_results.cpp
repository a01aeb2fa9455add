/*
 * Turns the status of a file operation into a per-file record, writes such records as JSON and
 * counts the successes, so that commands on several files can report in the same shape.
 */
#include "commands/files/file_results.hpp"

#include "platform/io_error.hpp"
#include "text/json_text.hpp"
#include "text/path_escape.hpp"

#include <algorithm>

FileOpResult file_result(const std::string &file, const OsStatus &status) {
  if (!status) {
    return FileOpResult{file, false, error_text(status.error())};
  }
  return FileOpResult{file, true, std::nullopt};
}

nlohmann::ordered_json to_json(const FileOpResult &result) {
  nlohmann::ordered_json json;
  json["file"] = escape_path(result.file);
  json["success"] = result.success;
  json["error"] = optional_text(result.error);
  return json;
}

nlohmann::ordered_json to_json(const std::vector<FileOpResult> &results) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const FileOpResult &entry : results) {
    json.push_back(to_json(entry));
  }
  return json;
}

std::uint64_t count_succeeded(const std::vector<FileOpResult> &results) {
  // count_if returns a signed difference, hence the cast to the unsigned type the result structs
  // use.
  return static_cast<std::uint64_t>(std::count_if(
      results.begin(), results.end(), [](const FileOpResult &result) { return result.success; }));
}
