/*
 * Lists the photos directly inside a folder, choosing them by file extension, and writes the
 * listing as JSON. The extension test runs on each raw name while the folder is being read, so
 * other files never become entries. What passes is converted to display names and escaped paths,
 * then sorted by display name.
 */
#include "commands/folders.hpp"

#include "commands/json_text.hpp"
#include "commands/path_escape.hpp"
#include "commands/path_names.hpp"
#include "commands/utf8.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <array>

namespace {

// Entries here and in the list below must be lower case, because the text they are compared with
// has already been lowered.
constexpr std::array<std::string_view, 17> kRawExtensions = {
    "arw", "sr2", "srf", "cr2", "cr3", "nef", "nrw", "orf", "rw2",
    "raf", "dng", "pef", "x3f", "3fr", "mef", "mrw", "erf"};

constexpr std::array<std::string_view, 7> kOtherImageExtensions = {"jpeg", "webp", "heic", "tiff",
                                                                   "jpg",  "png",  "tif"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Has to be at least the length of the longest entry in both lists ("jpeg", "webp", "heic" and
// "tiff" have 4); a longer entry would be turned away before it was compared.
constexpr std::size_t kLongestExtension = 4;

// Lower-cases `ext` and hands it to `accept`; ASCII extensions take a path without allocation.
bool matches_lowered(std::string_view ext, auto &&accept) {
  if (ext.empty()) {
    return false;
  }
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // less than 0x80.
  const bool ascii = std::all_of(ext.begin(), ext.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80U; });
  if (!ascii) {
    // The view points into a temporary string that lasts until `accept` returns, so `accept` must
    // not keep it.
    return accept(std::string_view(to_lower_unicode(to_valid_utf8(ext))));
  }
  // Besides saving a pointless search, this keeps the transform below within the fixed buffer.
  if (ext.size() > kLongestExtension) {
    return false;
  }
  std::array<char, kLongestExtension> lowered{};
  std::transform(ext.begin(), ext.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // The view is cut to the length of `ext`, leaving out the unused zero bytes: "CR2" becomes "cr2"
  // with length 3, not 4.
  return accept(std::string_view(lowered.data(), ext.size()));
}

} // namespace

nlohmann::ordered_json to_json(const FileEntry &entry) {
  nlohmann::ordered_json json;
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["size"] = entry.size;
  json["modifiedNs"] = std::to_string(entry.modified_ns);
  return json;
}

nlohmann::ordered_json to_json(const ListFolderResult &result) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const FileEntry &entry : result.files) {
    files.push_back(to_json(entry));
  }
  nlohmann::ordered_json json;
  json["files"] = std::move(files);
  json["error"] = optional_text(result.error);
  return json;
}

std::string_view file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  // For a name ending in "." the start equals the length, which substr accepts and answers with an
  // empty view. The case is kept: "IMG.1.JPG" gives "JPG".
  return file_name.substr(dot + 1);
}

bool is_raw_ext(std::string_view ext) {
  return matches_lowered(
      ext, [](std::string_view lowered) { return contains(kRawExtensions, lowered); });
}

bool is_image_ext(std::string_view ext) {
  return matches_lowered(ext, [](std::string_view lowered) {
    return contains(kOtherImageExtensions, lowered) || contains(kRawExtensions, lowered);
  });
}

ListFolderResult list_folder(const std::string &folder_path) {
  // Lower-casing and U+FFFD replacement never add or move a ".", so the extension can be
  // taken from the raw name; invalid bytes in it never match an extension anyway.
  const auto photos = list_regular_files(folder_path, [](std::string_view raw_name) {
    return is_image_ext(file_extension(raw_name));
  });
  if (!photos) {
    // A folder that cannot be read gives no files and an error text, whereas one without photos
    // gives no files and no error.
    return ListFolderResult{{}, error_text(photos.error())};
  }
  std::vector<FileEntry> files;
  files.reserve(photos->size());
  for (const FolderEntry &photo : photos.value()) {
    // The name is for display and may collapse invalid bytes into U+FFFD; the path must reach
    // exactly this file, so its invalid bytes are escaped instead.
    files.push_back(FileEntry{to_valid_utf8(photo.name),
                              escape_path(join_path(folder_path, photo.name)), photo.size,
                              photo.modified_ns});
  }
  // Bytes are compared, so "B.jpg" comes before "a.jpg". Different raw names can turn into the
  // same display name; the stable sort leaves those in the order they were read.
  std::stable_sort(files.begin(), files.end(),
                   [](const FileEntry &a, const FileEntry &b) { return a.name < b.name; });
  return ListFolderResult{std::move(files), std::nullopt};
}
