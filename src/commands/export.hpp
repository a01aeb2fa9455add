#pragma once

#include "commands/file_results.hpp"
#include "commands/path_names.hpp"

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
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  std::optional<std::string> error;
};

nlohmann::ordered_json to_json(const ExportResult &result);

// Creates `target_folder`/`folder_name` (with missing parents) and copies every source file
// into it under its own name, replacing a file of that name. Each copy is written to a hidden
// temporary name in the destination and renamed into place only once complete.
ExportResult export_to_folder(const std::vector<std::string> &source_paths,
                              const std::string &target_folder, const std::string &folder_name);
