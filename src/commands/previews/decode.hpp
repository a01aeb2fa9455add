#pragma once

#include "previews/dcraw.hpp"
#include "previews/service.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The answer of decode_raw_path and decode_raw_bytes: exactly one of `jpeg` (base64 of the
// preview's JPEG bytes) and `error` is set. `display_jpeg` is set beside a camera's preview
// whose long side is above kPreviewLongSide: the same picture reduced to that size, for
// showing it whole on screen without scaling the full preview down at every paint.
struct DecodeResult {
  std::optional<std::string> jpeg;
  std::string filename;
  std::string source; // "direct", "bytes", "dcraw", "embedded" or "error"
  std::optional<std::string> error;
  std::optional<std::string> display_jpeg;
};

nlohmann::ordered_json to_json(const DecodeResult &result);

// Exactly to_json(result).dump(), written directly: the preview's base64 text needs no
// escaping, so a multi-megabyte reply is one copy instead of a character-by-character
// serialization (about 45 ms for a 3 MB preview through nlohmann's dump).
std::string to_json_text(const DecodeResult &result);

// A preview of the photo at `file_path`: non-RAW files come back as they are ("direct"),
// RAW files go through the RAW pipeline. Never throws; thread-safe.
DecodeResult decode_raw_path(const std::string &file_path);
DecodeResult decode_raw_path(const std::string &file_path, const DecodeTools &tools);

// The RAW pipeline for the file at `source_path`; `filename` is echoed in the record and `ext`
// (lower case, no dot) names the working copy.
DecodeResult decode_raw_bytes_inner(const std::string &source_path, const std::string &filename,
                                    const std::string &ext, const DecodeTools &tools,
                                    unsigned threads = kAllDecodeCores);

// The decode_raw_path record of the file at `path`, made by `service`: RAW files through the
// service (the full preview as `jpeg`, the display copy beside a larger one), other files as
// they are.
DecodeResult decode_record(PreviewService &service, const std::string &path,
                           unsigned threads = kAllDecodeCores);
// The decode_raw_bytes record: the bytes go through the same routes as a file's.
DecodeResult decode_bytes_record(PreviewService &service, const std::string &filename,
                                 const std::string &data_base64,
                                 unsigned threads = kAllDecodeCores);
