#include "commands/folders/folders.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "previews/extensions.hpp"
#include "text/json_text.hpp"
#include "text/path_escape.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <iterator>

nlohmann::ordered_json to_json(const FileEntry &entry) {
  nlohmann::ordered_json json;
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["size"] = entry.size;
  json["modifiedNs"] = std::to_string(entry.modified_ns);
  json["folder"] = to_valid_utf8(entry.folder);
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
  json["subfolders"] = result.subfolders;
  json["notShown"] = result.not_shown;
  json["notShownTypes"] = result.not_shown_types;
  return json;
}

namespace {

bool is_hidden(std::string_view name) {
  return name.starts_with('.');
}

bool is_photo_name(std::string_view raw_name) {
  // Lower-casing and U+FFFD replacement never add or move a ".", so the extension can be
  // taken from the raw name; invalid bytes in it never match an extension anyway.
  return is_image_ext(file_extension(raw_name));
}

// A file that is neither shown nor worth a word: hidden, or an XMP sidecar (which travels with
// its photo).
bool is_companion(std::string_view raw_name) {
  return is_hidden(raw_name) || to_lower_unicode(to_valid_utf8(file_extension(raw_name))) == "xmp";
}

// The word a file that is not shown is named by: ".gpr", or the whole name without an extension.
std::string type_of_unshown(std::string_view raw_name) {
  const std::string_view ext = file_extension(raw_name);
  if (ext.empty()) {
    return to_valid_utf8(raw_name);
  }
  return "." + to_lower_unicode(to_valid_utf8(ext));
}

// One folder of the tree that was read: its path, its path below the listed folder, what it holds.
struct ReadFolder {
  std::string path;
  std::string relative;
  FolderContents contents;
};

// The listed folder's sub-folders down to kMaxSubfolderDepth levels, each read once. Hidden
// folders (and whatever they hold) are left out; a sub-folder that cannot be read is passed by.
std::vector<ReadFolder> read_subfolders(const ReadFolder &top) {
  std::vector<ReadFolder> found;
  auto descend = [](const ReadFolder &parent) {
    std::vector<ReadFolder> children;
    for (const std::string &name : parent.contents.folders) {
      if (is_hidden(name)) {
        continue;
      }
      const std::string path = join_path(parent.path, name);
      auto contents = list_folder_contents(path, is_photo_name);
      if (contents) {
        const std::string relative = parent.relative.empty() ? name : parent.relative + "/" + name;
        children.push_back(ReadFolder{path, relative, std::move(contents.value())});
      }
    }
    return children;
  };
  std::vector<ReadFolder> current = descend(top);
  for (int depth = 1; depth <= kMaxSubfolderDepth && !current.empty(); ++depth) {
    std::vector<ReadFolder> next;
    if (depth < kMaxSubfolderDepth) {
      for (const ReadFolder &folder : current) {
        auto children = descend(folder);
        std::move(children.begin(), children.end(), std::back_inserter(next));
      }
    }
    std::move(current.begin(), current.end(), std::back_inserter(found));
    current = std::move(next);
  }
  return found;
}

void add_photos(const ReadFolder &folder, std::vector<FileEntry> &files) {
  for (const FolderEntry &photo : folder.contents.files) {
    // The name is for display and may collapse invalid bytes into U+FFFD; the path must reach
    // exactly this file, so its invalid bytes are escaped instead.
    files.push_back(FileEntry{to_valid_utf8(photo.name),
                              escape_path(join_path(folder.path, photo.name)), photo.size,
                              photo.modified_ns, folder.relative});
  }
}

void count_unshown(const ReadFolder &folder, ListFolderResult &result) {
  for (const std::string &name : folder.contents.other_files) {
    if (is_companion(name)) {
      continue;
    }
    ++result.not_shown;
    std::string type = type_of_unshown(name);
    if (std::find(result.not_shown_types.begin(), result.not_shown_types.end(), type) ==
        result.not_shown_types.end()) {
      result.not_shown_types.push_back(std::move(type));
    }
  }
}

} // namespace

ListFolderResult list_folder(const std::string &folder_path) {
  auto contents = list_folder_contents(folder_path, is_photo_name);
  if (!contents) {
    ListFolderResult failed;
    failed.error = error_text(contents.error());
    return failed;
  }
  ListFolderResult result;
  const ReadFolder top{folder_path, "", std::move(contents.value())};
  std::vector<ReadFolder> shown_folders;
  if (!top.contents.files.empty()) {
    add_photos(top, result.files);
  } else {
    for (ReadFolder &folder : read_subfolders(top)) {
      if (!folder.contents.files.empty()) {
        add_photos(folder, result.files);
        shown_folders.push_back(std::move(folder));
      }
    }
    result.subfolders = shown_folders.size();
  }
  // Files that are not photos are counted where photos are shown, or in the folder itself
  // when there are none.
  if (shown_folders.empty()) {
    count_unshown(top, result);
  }
  for (const ReadFolder &folder : shown_folders) {
    count_unshown(folder, result);
  }
  std::sort(result.not_shown_types.begin(), result.not_shown_types.end());
  std::stable_sort(result.files.begin(), result.files.end(),
                   [](const FileEntry &a, const FileEntry &b) {
                     return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
                   });
  return result;
}
