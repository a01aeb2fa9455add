/*
 * Copies a list of source files into one destination folder and gathers a record per file. The
 * folder is made first, and a failure there ends the export before a copy starts. After that, a
 * file that fails is noted in its own record and the loop moves on to the next source, so one bad
 * file does not stop the others.
 */
#include "commands/export.hpp"

#include "commands/json_text.hpp"
#include "commands/path_names.hpp"
#include "commands/utf8.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace {

CopyResult export_one(const std::string &source, const std::string &destination) {
  const std::string target = join_path(destination, std::string(last_component(source)));
  // Exporting into the photo's own folder would replace the photo with a copy of itself (and
  // a link to it with a plain file).
  if (is_same_file(source, target)) {
    return CopyResult{source, false, "Source and destination are the same file"};
  }
  return file_result(source, copy_file_replacing(source, destination, target));
}

} // namespace

nlohmann::ordered_json to_json(const ExportResult &result) {
  nlohmann::ordered_json json;
  json["destDir"] = optional_text(result.dest_dir);
  json["results"] = to_json(result.results);
  json["succeeded"] = result.succeeded;
  json["failed"] = result.failed;
  json["error"] = optional_text(result.error);
  return json;
}

ExportResult export_to_folder(const std::vector<std::string> &source_paths,
                              const std::string &target_folder, const std::string &folder_name) {
  const std::string destination = join_path(target_folder, folder_name);
  // The top-level error is set on this path alone, together with an empty dest_dir; failures of
  // single files show up in their own records instead.
  if (const auto made = make_folders(destination); !made) {
    return ExportResult{std::nullopt, {}, 0, 0, error_text(made.error())};
  }
  ExportResult result;
  // JSON text has to be valid UTF-8, so the reported path is cleaned while the copies below keep
  // using the raw bytes.
  result.dest_dir = to_valid_utf8(destination);
  result.results.reserve(source_paths.size());
  for (const std::string &source : source_paths) {
    result.results.push_back(export_one(source, destination));
  }
  result.succeeded = count_succeeded(result.results);
  // Taken by subtraction, so the two counts add up to the number of records: 5 sources with 3
  // successes give 2 failed.
  result.failed = result.results.size() - result.succeeded;
  return result;
}
