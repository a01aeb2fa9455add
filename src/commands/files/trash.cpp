/*
 * Moves files to the trash or removes them for good, taking the sidecars of each file along. Both
 * commands share one loop that handles progress and stopping, and hand it a callback that does the
 * work on a single file and appends to the result lists. The totals are worked out once, after the
 * loop has ended or been stopped.
 */
#include "commands/files/trash.hpp"

#include "commands/metadata/sidecars.hpp"
#include "platform/files.hpp"
#include "platform/trash.hpp"

namespace {

bool is_absolute(const std::string &path) {
  return !path.empty() && path.front() == '/';
}

TrashResult counted(std::vector<FileOpResult> results, std::vector<FileOpResult> sidecars,
                    bool cancelled) {
  // The counts must be taken before `results` is moved from in the return. Sidecars stay out of
  // them: 2 files trashed with 3 sidecars count as 2 succeeded.
  const std::uint64_t succeeded = count_succeeded(results);
  const std::uint64_t failed = results.size() - succeeded;
  return TrashResult{std::move(results), std::move(sidecars), succeeded, failed, cancelled};
}

// Runs `handle` for each file in order, with the sidecars that go with it, reporting to
// `control` and stopping when it asks; true when it stopped early.
template <typename Handle>
bool for_each_file(const std::vector<std::string> &files, const OperationControl &control,
                   Handle handle) {
  // Looked up for the whole list before the first file is touched; entry i belongs to files[i].
  const auto sidecars = sidecars_travelling_with(files);
  OperationProgress progress{0, files.size(), 0, 0};
  control.tell(progress);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Checked only between files, so a file already begun is finished with its sidecars. A stop
    // asked for during the last file finds nothing left to skip, and the run does not count as
    // cancelled.
    if (control.stop_requested()) {
      return true;
    }
    handle(files[i], sidecars[i]);
    // Counts the file whatever `handle` did with it, including a path it chose to skip.
    ++progress.done;
    control.tell(progress);
  }
  return false;
}

FileOpResult trash_one(const std::string &path, Trash &trash) {
  // A relative path gets a failed entry here, unlike in delete_permanent, which leaves it out of
  // the results.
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
  json["sidecars"] = to_json(result.sidecars);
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
  std::vector<FileOpResult> sidecar_results;
  results.reserve(files.size());
  const bool cancelled = for_each_file(
      files, control, [&](const std::string &path, const std::vector<std::string> &sidecars) {
        results.push_back(trash_one(path, trash));
        // The sidecars follow only once their file is gone; if the move failed they stay beside
        // it. Their own failures are listed but do not change the file's entry.
        if (results.back().success) {
          for (const std::string &sidecar : sidecars) {
            sidecar_results.push_back(trash_one(sidecar, trash));
          }
        }
      });
  return counted(std::move(results), std::move(sidecar_results), cancelled);
}

std::variant<TrashResult, CommandRejection> delete_permanent(const std::vector<std::string> &files,
                                                             bool confirm,
                                                             const OperationControl &control) {
  // Tested before the sidecar lookup and the loop, so a refused call removes nothing and reports
  // no progress.
  if (!confirm) {
    return CommandRejection{kMustConfirm};
  }
  std::vector<FileOpResult> results;
  std::vector<FileOpResult> sidecar_results;
  const bool cancelled = for_each_file(
      files, control, [&](const std::string &path, const std::vector<std::string> &sidecars) {
        if (!is_absolute(path)) {
          // Leaves without an entry, so the path is in neither count: 3 files with 1 relative path
          // give 2 results, while progress still reaches 3 of 3. Returning here also keeps
          // results.back() below pointing at the current file's entry.
          return;
        }
        results.push_back(file_result(path, remove_file(path)));
        if (results.back().success) {
          for (const std::string &sidecar : sidecars) {
            sidecar_results.push_back(file_result(sidecar, remove_file(sidecar)));
          }
        }
      });
  return counted(std::move(results), std::move(sidecar_results), cancelled);
}
