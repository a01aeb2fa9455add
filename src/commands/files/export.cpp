#include "commands/files/export.hpp"

#include "commands/metadata/sidecars.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "text/json_text.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace {

CopyResult export_one(const std::string &source, const std::string &destination,
                      const CopyProgress &progress) {
  const std::string target = join_path(destination, std::string(last_component(source)));
  // Exporting into the photo's own folder would replace the photo with a copy of itself (and
  // a link to it with a plain file).
  if (is_same_file(source, target)) {
    return CopyResult{source, false, "Source and destination are the same file"};
  }
  return file_result(source, copy_file_replacing(source, destination, target, progress));
}

// The size of each source as it is now; 0 for one that is not a regular file (its copy fails).
std::vector<std::uint64_t> source_sizes(const std::vector<std::string> &sources) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(sources.size());
  for (const std::string &source : sources) {
    const auto stamp = regular_file_stamp(source);
    sizes.push_back(stamp ? stamp->size : 0);
  }
  return sizes;
}

} // namespace

nlohmann::ordered_json to_json(const ExportResult &result) {
  nlohmann::ordered_json json;
  json["destDir"] = optional_text(result.dest_dir);
  json["results"] = to_json(result.results);
  json["sidecars"] = to_json(result.sidecars);
  json["succeeded"] = result.succeeded;
  json["failed"] = result.failed;
  json["error"] = optional_text(result.error);
  json["cancelled"] = result.cancelled;
  return json;
}

ExportResult export_to_folder(const std::vector<std::string> &source_paths,
                              const std::string &target_folder, const std::string &folder_name,
                              const OperationControl &control) {
  const std::string destination = join_path(target_folder, folder_name);
  if (const auto made = make_folders(destination); !made) {
    return ExportResult{std::nullopt, {}, {}, 0, 0, error_text(made.error()), false};
  }
  ExportResult result;
  result.dest_dir = to_valid_utf8(destination);
  result.results.reserve(source_paths.size());
  const std::vector<std::uint64_t> sizes = source_sizes(source_paths);
  const auto sidecars = sidecars_travelling_with(source_paths);
  OperationProgress progress{0, source_paths.size(), 0, 0};
  for (const std::uint64_t size : sizes) {
    progress.bytes_total += size;
  }
  control.tell(progress);
  for (std::size_t i = 0; i < source_paths.size(); ++i) {
    if (control.stop_requested()) {
      result.cancelled = true;
      break;
    }
    const std::uint64_t before = progress.bytes_done;
    const std::uint64_t size = sizes[i];
    // A file that grew since it was measured counts no further than its measured size.
    CopyResult copied = export_one(source_paths[i], destination, [&](std::uint64_t bytes) {
      if (control.stop_requested()) {
        result.cancelled = true;
        return false;
      }
      progress.bytes_done = before + std::min(bytes, size);
      control.tell(progress);
      return true;
    });
    if (result.cancelled) {
      break; // the abandoned copy left nothing behind and is not reported as a failure
    }
    if (copied.success) {
      for (const std::string &sidecar : sidecars[i]) {
        result.sidecars.push_back(export_one(sidecar, destination, {}));
      }
    }
    result.results.push_back(std::move(copied));
    progress.done = i + 1;
    progress.bytes_done = before + size;
    control.tell(progress);
  }
  result.succeeded = count_succeeded(result.results);
  result.failed = result.results.size() - result.succeeded;
  return result;
}
