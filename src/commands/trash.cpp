/*
 * Moves files to the trash or deletes them for good, one at a time, with progress reports and a
 * way to stop. Both commands run their per-file step through for_each_file, gather the outcomes in
 * a list and let counted turn it into totals. A failed file does not end the run; a requested stop
 * does.
 */
#include "commands/trash.hpp"

#include "platform/files.hpp"
#include "platform/trash.hpp"

namespace {

bool is_absolute(const std::string &path) {
  return !path.empty() && path.front() == '/';
}

TrashResult counted(std::vector<FileOpResult> results, bool cancelled) {
  const std::uint64_t succeeded = count_succeeded(results);
  // Counted from the results alone, so files left unreached by a stop are in neither total.
  const std::uint64_t failed = results.size() - succeeded;
  return TrashResult{std::move(results), succeeded, failed, cancelled};
}

// Runs `handle` for each file in order, reporting to `control` and stopping when it asks;
// true when it stopped early.
template <typename Handle>
bool for_each_file(const std::vector<std::string> &files, const OperationControl &control,
                   Handle handle) {
  OperationProgress progress{0, files.size(), 0, 0};
  // Reports zero done first, so the total is known before the first file is handled.
  control.tell(progress);
  for (const std::string &path : files) {
    // Asked between files, so a file already begun is finished. If a stop comes during file 3 of
    // 5, three are reported done and two stay untouched. A stop during the last file returns
    // false.
    if (control.stop_requested()) {
      return true;
    }
    handle(path);
    ++progress.done;
    control.tell(progress);
  }
  return false;
}

FileOpResult trash_one(const std::string &path, Trash &trash) {
  // A relative path is turned down before the trash is called.
  if (!is_absolute(path)) {
    return FileOpResult{path, false, kPathMustBeAbsolute};
  }
  if (trash.move_to_trash(path)) {
    return FileOpResult{path, true, std::nullopt};
  }
  return FileOpResult{path, false, kTrashFailed};
}

} // namespace

nlohmann::ordered_json to_json(const TrashResult &result) {
  nlohmann::ordered_json json;
  json["results"] = to_json(result.results);
  json["succeeded"] = result.succeeded;
  json["failed"] = result.failed;
  json["cancelled"] = result.cancelled;
  return json;
}

TrashResult trash_files(const std::vector<std::string> &files, const OperationControl &control) {
  return trash_files(files, system_trash(), control);
}

TrashResult trash_files(const std::vector<std::string> &files, Trash &trash,
                        const OperationControl &control) {
  std::vector<FileOpResult> results;
  results.reserve(files.size());
  const bool cancelled = for_each_file(
      files, control, [&](const std::string &path) { results.push_back(trash_one(path, trash)); });
  return counted(std::move(results), cancelled);
}

std::variant<TrashResult, CommandRejection> delete_permanent(const std::vector<std::string> &files,
                                                             bool confirm,
                                                             const OperationControl &control) {
  // Checked before the first progress report, so a rejected call touches no file.
  if (!confirm) {
    return CommandRejection{kMustConfirm};
  }
  std::vector<FileOpResult> results;
  const bool cancelled = for_each_file(files, control, [&](const std::string &path) {
    if (is_absolute(path)) {
      results.push_back(file_result(path, remove_file(path)));
    }
  });
  return counted(std::move(results), cancelled);
}
