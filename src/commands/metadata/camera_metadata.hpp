#pragma once

#include "platform/exiv2_metadata.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The EXIF of camera files the page's own reader cannot parse (Canon CR3 among them), read with
// Exiv2 and described as the page's reader describes its tags, so that the inspector builds its
// summary and rows from them with the same code.

// The tag names the inspector reads, in its order of preference.
const std::vector<std::string> &inspector_tag_names();

// The text the page's reader gives `name` with this value ("1/250", "f/2.8", "35 mm",
// "Auto white balance"…); empty when the value is not of a form the tag can have.
std::string describe_tag(const std::string &name, const ExifValue &value);

struct CameraMetadataResult {
  // The described tags by name, in the order of inspector_tag_names(); none on failure.
  std::optional<std::vector<std::pair<std::string, std::string>>> tags;
  std::optional<std::string> error;
};

// {"tags": {name: text, …} or null, "error": text or null}.
nlohmann::ordered_json to_json(const CameraMetadataResult &result);

// Reads the file's EXIF with Exiv2 (on the thread that does the XMP work). A file Exiv2 cannot
// read, or rejects as corrupt, answers with its reason.
CameraMetadataResult read_camera_metadata(const std::string &file_path);
