#pragma once

#include "commands/files/file_results.hpp"
#include "commands/files/progress.hpp"
#include "text/path_names.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The outcome for one source file of an export.
using CopyResult = FileOpResult;

struct ExportResult {
  std::optional<std::string> dest_dir;
  std::vector<CopyResult> results;
  // The XMP sidecars copied beside the copies, one entry each (see sidecars_travelling_with).
  std::vector<CopyResult> sidecars;
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  std::optional<std::string> error;
  // Stopped on request: `results` hold the files handled before, the rest were not copied.
  bool cancelled = false;
};

nlohmann::ordered_json to_json(const ExportResult &result);

// Creates `target_folder`/`folder_name` (with missing parents) and copies every source file
// into it under its own name, replacing a file of that name; each copied file's XMP sidecars
// follow it under their own names. Each copy is written to a hidden
// temporary name in the destination and renamed into place only once complete.
//
// Progress goes to `control` before the first file, after each piece of a copy and after each
// file, with the bytes counted against the sources' sizes as they were at the start. When
// `control` asks to stop, the copy under way is abandoned (its temporary file removed, the
// file of its name left as it was), no further file is started, and the result is marked
// cancelled, listing only the files handled before.
ExportResult export_to_folder(const std::vector<std::string> &source_paths,
                              const std::string &target_folder, const std::string &folder_name,
                              const OperationControl &control = {});
