#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The EXIF orientation of a camera file, read from its head where the file is TIFF-structured,
// so that the page can turn a RAW preview upright without reading the head itself.

struct OrientationResult {
  // The Orientation tag as stored; none when the file has none (or its kind is not known).
  std::optional<int> orientation;
  // True when the head was read as a TIFF structure; false for other kinds of file (CR3, RAF
  // …), which the caller reads in its own way.
  bool known = false;
  std::optional<std::string> error;
};

// {"orientation": number or null, "known": bool, "error": text or null}.
nlohmann::ordered_json to_json(const OrientationResult &result);

// Reads the first 65536 bytes of `file_path` and the orientation of its first directory.
OrientationResult read_orientation(const std::string &file_path);
