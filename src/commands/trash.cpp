#include "commands/trash.hpp"

#include "platform/files.hpp"
#include "platform/trash.hpp"

namespace {

bool is_absolute(const std::string &path) {
  return !path.empty() && path.front() == '/';
}

TrashResult counted(std::vector<FileOpResult> results) {
  const std::uint64_t succeeded = count_succeeded(results);
  const std::uint64_t failed = results.size() - succeeded;
  return TrashResult{std::move(results), succeeded, failed};
}

FileOpResult trash_one(const std::string &path, Trash &trash) {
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
  return json;
}

TrashResult trash_files(const std::vector<std::string> &files) {
  return trash_files(files, system_trash());
}

TrashResult trash_files(const std::vector<std::string> &files, Trash &trash) {
  std::vector<FileOpResult> results;
  results.reserve(files.size());
  for (const std::string &path : files) {
    results.push_back(trash_one(path, trash));
  }
  return counted(std::move(results));
}

std::variant<TrashResult, CommandRejection> delete_permanent(const std::vector<std::string> &files,
                                                             bool confirm) {
  if (!confirm) {
    return CommandRejection{kMustConfirm};
  }
  std::vector<FileOpResult> results;
  for (const std::string &path : files) {
    if (is_absolute(path)) {
      results.push_back(file_result(path, remove_file(path)));
    }
  }
  return counted(std::move(results));
}
