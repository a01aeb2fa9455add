#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Metadata read and written with Exiv2: XMP sidecars and the EXIF of camera files the page's
// own reader does not know (CR3 among them, through Exiv2's BMFF support).
//
// Exiv2's XMP parsing is not safe to run on several threads at once: call
// initialize_metadata_library() once, before any thread exists, and then call the functions
// below from one thread only.

// Sets Exiv2 up: the XMP toolkit, BMFF (CR3) reading, and its log kept off the terminal.
void initialize_metadata_library();

// The two properties of a sidecar that other photo tools use for a verdict.
struct XmpVerdict {
  // xmp:Rating as written (for example "3", "-1", "0"); none when absent.
  std::optional<std::string> rating;
  // xmp:Label as written (for example "Red"); none when absent.
  std::optional<std::string> label;

  bool operator==(const XmpVerdict &) const = default;
};

// A sidecar's rating and label; the reason when it cannot be read or parsed.
std::variant<XmpVerdict, std::string> read_xmp_verdict(const std::string &sidecar_path);

// Sets xmp:Rating of the sidecar at `sidecar_path` to `rating`, or removes it when none, and
// keeps every other property and namespace as it was. A missing sidecar is created (with the
// rating alone; nothing is created to hold no rating). The new content goes to a temporary file
// in the same folder that takes the old file's permissions, is flushed and renamed over it. A
// sidecar that cannot be read or parsed is not touched, nor is a relative path taken. Answers the
// reason of a failure.
std::optional<std::string> write_xmp_rating(const std::string &sidecar_path,
                                            const std::optional<std::string> &rating);

// A change to a sidecar's verdict: for each property, none leaves it as it is; a value sets it,
// or removes it when that value is none.
struct XmpVerdictChange {
  std::optional<std::optional<std::string>> rating;
  std::optional<std::optional<std::string>> label;
};

// Makes the changes to xmp:Rating and xmp:Label in one write, as write_xmp_rating does for the
// rating alone: everything else is kept, a missing sidecar is created only to hold a value, and
// a sidecar that already says so is not written.
std::optional<std::string> write_xmp_verdict(const std::string &sidecar_path,
                                             const XmpVerdictChange &change);

// One EXIF value as stored: text, whole numbers, or rationals (numerator, denominator).
struct ExifValue {
  enum class Kind { text, integers, rationals };
  Kind kind = Kind::text;
  std::string text;
  std::vector<std::int64_t> integers;
  std::vector<std::pair<std::int64_t, std::int64_t>> rationals;

  bool operator==(const ExifValue &) const = default;
};

// The EXIF tags of a camera file by their short name (ExposureTime, Model, PixelXDimension…),
// for the names in `wanted` that the file holds (none for a file of a type Exiv2 does not know);
// the reason when the file cannot be read or Exiv2 rejects it as damaged.
std::variant<std::map<std::string, ExifValue>, std::string>
read_exif_values(const std::string &path, const std::vector<std::string> &wanted);
