#include "commands/opener/open_request.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "text/path_escape.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <cerrno>

nlohmann::ordered_json to_json(const OpenRequest &request) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const FileEntry &entry : request.files) {
    files.push_back(to_json(entry));
  }
  nlohmann::ordered_json refused = nlohmann::ordered_json::array();
  for (const RefusedPath &path : request.refused) {
    nlohmann::ordered_json item;
    item["path"] = path.path;
    item["reason"] = path.reason;
    refused.push_back(std::move(item));
  }
  nlohmann::ordered_json json;
  json["folderPath"] = request.folder_path ? nlohmann::ordered_json(*request.folder_path)
                                           : nlohmann::ordered_json(nullptr);
  json["files"] = std::move(files);
  json["refused"] = std::move(refused);
  return json;
}

OpenRequest inspect_open_paths(const std::vector<std::string> &paths) {
  OpenRequest request;
  for (const std::string &path : paths) {
    // The text shown to the user; invalid bytes cannot be shown but need not be reached.
    const std::string shown = to_valid_utf8(path);
    if (!path.starts_with('/')) {
      request.refused.push_back({shown, kNotLocalReason});
      continue;
    }
    // Opening (without waiting, as for a FIFO) tells a readable photo from everything else.
    auto opened = open_regular_file(path);
    if (!opened) {
      if (opened.error() == OsError::from_errno(EISDIR)) {
        if (paths.size() == 1) {
          request.folder_path = escape_path(path);
        } else {
          request.refused.push_back({shown, kFolderAmongOthersReason});
        }
      } else {
        request.refused.push_back({shown, error_text(opened.error())});
      }
      continue;
    }
    const std::string name(last_component(path));
    if (!is_image_ext(file_extension(name))) {
      request.refused.push_back({shown, kNotPhotoReason});
      continue;
    }
    // The modification time tells this version of the photo from a later one.
    const auto stamp = regular_file_stamp(path);
    request.files.push_back(FileEntry{
        to_valid_utf8(name), escape_path(path), opened->size, stamp ? stamp->modified_ns : 0, {}});
  }
  return request;
}
