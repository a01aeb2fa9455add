#include "commands/folders.hpp"

#include "commands/utf8.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr std::array<std::string_view, 17> kRawExtensions = {
    "arw", "sr2", "srf", "cr2", "cr3", "nef", "nrw", "orf", "rw2",
    "raf", "dng", "pef", "x3f", "3fr", "mef", "mrw", "erf"};

constexpr std::array<std::string_view, 7> kOtherImageExtensions = {"jpeg", "webp", "heic", "tiff",
                                                                   "jpg",  "png",  "tif"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr std::size_t kLongestExtension = 4;

// Lower-cases `ext` and hands it to `accept`; ASCII extensions take a path without allocation.
bool matches_lowered(std::string_view ext, auto &&accept) {
  if (ext.empty()) {
    return false;
  }
  const bool ascii = std::all_of(ext.begin(), ext.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80U; });
  if (!ascii) {
    return accept(std::string_view(to_lower_unicode(to_valid_utf8(ext))));
  }
  if (ext.size() > kLongestExtension) {
    return false;
  }
  std::array<char, kLongestExtension> lowered{};
  std::transform(ext.begin(), ext.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return accept(std::string_view(lowered.data(), ext.size()));
}

struct DirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string join_entry_path(const std::string &folder_path, std::string_view name) {
  std::string path = folder_path;
  if (path.empty() || path.back() != '/') {
    path.push_back('/');
  }
  path.append(name);
  return path;
}

bool is_regular_entry(int dir_fd, const dirent &entry) {
  if (entry.d_type != DT_UNKNOWN) {
    return entry.d_type == DT_REG;
  }
  struct stat info {};
  if (fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  return S_ISREG(info.st_mode);
}

// The entry as a listed photo, or nothing when it is not one (or cannot be measured).
std::optional<FileEntry> photo_entry(int dir_fd, const dirent &entry,
                                     const std::string &folder_path) {
  if (!is_regular_entry(dir_fd, entry)) {
    return std::nullopt;
  }
  // Lower-casing and U+FFFD replacement never add or move a ".", so the extension can be
  // taken from the raw name; invalid bytes in it never match an extension anyway.
  const std::string_view raw_name = entry.d_name;
  if (!is_image_ext(file_extension(raw_name))) {
    return std::nullopt;
  }
  struct stat info {};
  if (fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return FileEntry{to_valid_utf8(raw_name), to_valid_utf8(join_entry_path(folder_path, raw_name)),
                   static_cast<std::uint64_t>(info.st_size)};
}

} // namespace

nlohmann::ordered_json to_json(const FileEntry &entry) {
  nlohmann::ordered_json json;
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["size"] = entry.size;
  return json;
}

nlohmann::ordered_json to_json(const ListFolderResult &result) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const FileEntry &entry : result.files) {
    files.push_back(to_json(entry));
  }
  nlohmann::ordered_json json;
  json["files"] = std::move(files);
  json["error"] = result.error ? nlohmann::ordered_json(*result.error) : nullptr;
  return json;
}

std::string_view file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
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
  if (folder_path.find('\0') != std::string::npos) {
    return ListFolderResult{{}, io_error_text(EINVAL)};
  }
  DirHandle dir(opendir(folder_path.c_str()));
  if (!dir) {
    return ListFolderResult{{}, io_error_text(errno)};
  }
  const int dir_fd = dirfd(dir.get());
  std::vector<FileEntry> files;
  // readdir ends the walk on an error as well as at the end of the folder.
  while (const dirent *entry = readdir(dir.get())) {
    if (auto photo = photo_entry(dir_fd, *entry, folder_path)) {
      files.push_back(std::move(*photo));
    }
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const FileEntry &a, const FileEntry &b) { return a.name < b.name; });
  return ListFolderResult{std::move(files), std::nullopt};
}
