#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

struct ResolveResult {
  bool resolved = false;
  std::optional<std::string> path;
  std::vector<std::string> candidates;
};

struct ReadSliceResult {
  std::optional<std::string> data; // standard base64 with padding
  std::optional<std::string> error;
};

nlohmann::ordered_json to_json(const ResolveResult &result);
nlohmann::ordered_json to_json(const ReadSliceResult &result);
// Exactly to_json(result).dump(), written directly: read on the window's thread, a mebibyte
// of base64 would otherwise be serialized there character by character.
std::string to_json_text(const ReadSliceResult &result);

// The most bytes one read_file_slice call returns; also its default length.
inline constexpr std::uint64_t kMaxSliceLength = 1048576;

// Checks a typed folder path (`user_path` wins when both are given), or looks for a folder
// named `folder_name` in the user's Desktop, Pictures, Downloads, Documents and home folders.
ResolveResult resolve_path(const std::optional<std::string> &folder_name,
                           const std::optional<std::string> &user_path);

// The leading bytes of a regular file, at most kMaxSliceLength of them.
ReadSliceResult read_file_slice(const std::string &file_path,
                                std::optional<std::uint64_t> byte_length);

// Hand a path or a web address to the desktop's default handler; not waited for.
void open_path(const std::string &path);
void open_external(const std::string &url);
