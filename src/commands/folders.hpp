#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One photo file of a listed folder.
struct FileEntry {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  // Nanoseconds since the Unix epoch; answered as decimal text, which a page's numbers hold
  // exactly where a JSON number would be rounded.
  std::int64_t modified_ns = 0;
};

struct ListFolderResult {
  std::vector<FileEntry> files;
  std::optional<std::string> error;
};

nlohmann::ordered_json to_json(const FileEntry &entry);
nlohmann::ordered_json to_json(const ListFolderResult &result);

// The photo files (regular files with a photo extension) directly inside `folder_path`,
// sorted by the bytes of their names. Never descends into subfolders.
ListFolderResult list_folder(const std::string &folder_path);

// Extension tests; `ext` is an extension without its dot, compared after lower-casing.
bool is_image_ext(std::string_view ext);
bool is_raw_ext(std::string_view ext);

// The extension of a file name: the text after its last "."; empty when the name has no
// "." or its only "." is the first character, and empty for a name that ends in ".".
std::string_view file_extension(std::string_view file_name);
