#pragma once

#include "codecs/jpeg_scaling.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The long side of a fully decoded preview, and of the display copy of a larger one.
inline constexpr int kPreviewLongSide = 2400;

// The outside tools the decoder uses; the defaults are the real ones. Tests point these
// elsewhere to stand in for a machine without dcraw, a read-only temporary folder or a hung
// decoder.
struct DecodeTools {
  std::string dcraw = "dcraw";
  std::string which = "which";
  std::filesystem::path temp_dir;                  // empty: the system's temporary folder
  std::chrono::milliseconds dcraw_timeout{60'000}; // a decoder run is killed after this
};

// True when `which dcraw` finds the decoder on the search path.
bool check_dcraw();
bool check_dcraw(const DecodeTools &tools);

// What the RAW pipeline made of a file: the JPEG bytes and the route ("dcraw" or "embedded"),
// or the error text (source "dcraw", or "error" when no working copy could be made).
// `camera_preview` tells a camera's own preview (any size) from a developed 2400-pixel image.
struct RawPreview {
  std::optional<std::string> jpeg;
  std::string source;
  std::optional<std::string> error;
  bool camera_preview = false;
  // False for a failure that tells nothing of the file: dcraw could not be started, or no
  // working copy could be made. Trying again later may succeed.
  bool lasting = true;
};

// The RAW pipeline on bytes: `dcraw -e`, then the developed image, then the embedded scan.
// When every route fails, the error is the install hint only if dcraw could not be started;
// otherwise what dcraw said of the file, naming it `file_name` (by default the source's name).
// The JPEGs it checks are decoded on up to `threads` cores.
RawPreview dcraw_preview(const std::string &source_path, const std::string &ext,
                         const DecodeTools &tools, std::string_view file_name = {},
                         unsigned threads = kAllDecodeCores);

// The sensor data of the RAW file at `source_path` developed into a 2400-pixel JPEG (the
// pipeline's second route alone), or why it could not be.
RawPreview dcraw_develop(const std::string &source_path, const std::string &ext,
                         const DecodeTools &tools);
