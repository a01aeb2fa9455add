#pragma once

#include "platform/os_result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The outcome for one file of a request about several files (trash, delete, export).
struct FileOpResult {
  std::string file;
  bool success = false;
  std::optional<std::string> error;
};

// The record for `file` of an operation that ended with `status`: success, or its error text.
FileOpResult file_result(const std::string &file, const OsStatus &status);

// {"file", "success", "error"}; the file's path as the page sent it (invalid UTF-8 bytes
// escaped as the listing writes them, text/path_escape.hpp).
nlohmann::ordered_json to_json(const FileOpResult &result);

// The entries as a JSON array.
nlohmann::ordered_json to_json(const std::vector<FileOpResult> &results);

// How many of `results` succeeded.
std::uint64_t count_succeeded(const std::vector<FileOpResult> &results);
