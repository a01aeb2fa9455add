#pragma once

#include "commands/folders/folders.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A path the app was asked to open and could not, with the reason in words.
struct RefusedPath {
  std::string path;
  std::string reason;
};

// What a launch asked the window to open (the paths on the command line, or those a file
// manager hands over): one folder, or photo files, and the paths that cannot be opened.
struct OpenRequest {
  // The one folder given on its own; the page lists it as "Open Folder" does.
  std::optional<std::string> folder_path;
  // The photo files given, in the order given, with their paths and sizes.
  std::vector<FileEntry> files;
  std::vector<RefusedPath> refused;
};

nlohmann::ordered_json to_json(const OpenRequest &request);

inline constexpr const char *kNotLocalReason = "not a local file";
inline constexpr const char *kNotPhotoReason = "not a photo (JPEG, PNG, TIFF, WebP, HEIC or RAW)";
inline constexpr const char *kFolderAmongOthersReason =
    "a folder opens on its own, not together with other paths";

// Sorts `paths` into an OpenRequest. Each is an absolute path (its bytes as the system has
// them); anything else is the address of a file that is not local (a URI) and is refused. A
// folder opens only when it is the only path given; regular files open when their extension is
// a photo's. Paths in the request are escaped as list_folder escapes them (path_escape.hpp), so
// the page can hand them to every other command.
OpenRequest inspect_open_paths(const std::vector<std::string> &paths);
