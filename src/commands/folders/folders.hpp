#pragma once

#include "previews/extensions.hpp" // the extension tests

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
  // The sub-folder holding the file, relative to the folder listed ("DCIM/100NIKON"); empty
  // for a file of the listed folder itself.
  std::string folder;
};

struct ListFolderResult {
  std::vector<FileEntry> files;
  std::optional<std::string> error;
  // How many sub-folders the photos come from (0 when the folder has photos of its own).
  std::size_t subfolders = 0;
  // The files left out because they are not photos, and their types: the extensions with
  // their dot, lower-cased and sorted (a name without an extension stands for itself). Hidden
  // files and XMP sidecars are neither shown nor counted.
  std::size_t not_shown = 0;
  std::vector<std::string> not_shown_types;
};

nlohmann::ordered_json to_json(const FileEntry &entry);
nlohmann::ordered_json to_json(const ListFolderResult &result);

// How deep below an opened folder its photos are looked for when it holds none of its own.
inline constexpr int kMaxSubfolderDepth = 4;

// The photo files (regular files with a photo extension) directly inside `folder_path`,
// sorted by the bytes of their names. A folder without photos of its own (a memory card's
// root) gives those of its sub-folders instead, down to kMaxSubfolderDepth levels, hidden
// folders and symbolic links left out, sorted by sub-folder and then by name.
ListFolderResult list_folder(const std::string &folder_path);
