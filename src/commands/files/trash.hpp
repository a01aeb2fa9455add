#pragma once

#include "commands/files/file_results.hpp"
#include "commands/files/progress.hpp"
#include "commands/files/rejection.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class Trash;

struct TrashResult {
  std::vector<FileOpResult> results;
  // The XMP sidecars that went with the files, one entry each (see sidecars_travelling_with).
  std::vector<FileOpResult> sidecars;
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  // Stopped on request: `results` hold the files handled before, the rest were left alone.
  bool cancelled = false;
};

nlohmann::ordered_json to_json(const TrashResult &result);

inline constexpr const char *kPathMustBeAbsolute = "Path must be absolute";
inline constexpr const char *kTrashFailed = "Trash operation failed";
inline constexpr const char *kMustConfirm = "Must set confirm=true";

// Both commands report to `control` before the first file and after each one (files only, no
// bytes), and stop before the next file when it asks them to: what is done stays done and is
// listed, and the result is marked cancelled.

// Moves every file to the system Trash, one entry per file in input order. The sidecars of each
// file moved go to the Trash after it, as entries of their own, so that they can be restored
// with it.
TrashResult trash_files(const std::vector<std::string> &files,
                        const OperationControl &control = {});
TrashResult trash_files(const std::vector<std::string> &files, Trash &trash,
                        const OperationControl &control = {});

// Removes every absolute path (files and symbolic links, never folders), and the sidecars of each
// file removed; relative paths are skipped without an entry. Refused as a whole unless `confirm` is
// true.
std::variant<TrashResult, CommandRejection> delete_permanent(const std::vector<std::string> &files,
                                                             bool confirm,
                                                             const OperationControl &control = {});
