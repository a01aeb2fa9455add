#pragma once

#include <string_view>

// The photo formats Velmora opens, one row per extension, as data/formats.json lists them (the
// page imports the same file). A format missing here is neither listed, opened nor previewed.

enum class PhotoKind {
  image, // JPEG, PNG, WebP, HEIF, TIFF
  raw,   // a camera RAW file
};

// How a file's preview is made, decided by what the file is.
enum class PhotoRoute {
  file,      // JPEG, PNG, WebP: the file itself (a JPEG cut at its end-of-image marker), a
             // display copy when it is large in pixels or in bytes, or when it is damaged
  rendition, // TIFF, HEIF: a 2400-pixel JPEG rendition
  embedded,  // CR3: the camera's preview found by the embedded scan, never dcraw (whose CR3
             // thumbnail is corrupt and whose developed CR3 is black)
  raw,       // other RAW: the embedded scan when the file holds a camera preview, else the
             // dcraw pipeline (`dcraw -e`, then the developed 2400-pixel JPEG)
  none,      // not a photo format
};

// Where a RAW file's camera preview is looked for.
enum class CameraPreviewPlace {
  scan,                  // the JPEGs found by scanning the file's bytes
  directories_then_scan, // where its TIFF image directories point, else the scan
  directories_only,      // only where its directories point: a scan finds raw data tiles (DNG)
};

// Which file of a RAW + JPEG pair is the photo: the lower rank. A RAW file (0) pairs with the
// file of the same stem that ranks best among its companions (JPEG 1, then HEIF 2).
inline constexpr int kRawPairRank = 0;
inline constexpr int kNeverPaired = -1;

struct PhotoFormat {
  std::string_view extension; // lower-case, without its dot
  std::string_view name;      // "JPEG", "DNG", ...
  PhotoKind kind = PhotoKind::image;
  PhotoRoute route = PhotoRoute::none;
  CameraPreviewPlace camera_preview = CameraPreviewPlace::scan;
  int pair_rank = kNeverPaired;
};
