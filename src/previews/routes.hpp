#pragma once

#include "formats/photo_format.hpp"
#include "platform/raw_preview_files.hpp"
#include "previews/dcraw.hpp"
#include "previews/memory_cache.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// The routes a photo's largest preview is made by, chosen by what the file is: the file itself,
// a JPEG rendition, the camera's preview found in the file, or dcraw.

// The largest file the file route serves as it is (a JPEG of a 100-megapixel camera at its
// finest quality); a larger one gets a display copy made from its decoded pixels, never read
// or sent whole.
inline constexpr std::uint64_t kMaxServedFileBytes = std::uint64_t{48} << 20U;

// How a file's preview is made, decided by what the file is (the table's route column).
using PreviewRoute = PhotoRoute;
PreviewRoute preview_route_for_extension(std::string_view lowered_ext);

// The name of a route as the measurements print it.
std::string_view route_name(PreviewRoute route);

// True for the routes that look for the camera's preview in the file (RAW formats).
bool takes_camera_preview(PreviewRoute route);

// What a request gets: the picture, or an HTTP-like status and the reason there is none.
struct PreviewOutcome {
  PreviewBytes picture;
  int status = 200; // 404: no such regular file; 415: no preview can be made of it
  std::string error;
  // False for a failure of the moment rather than of the file version (dcraw not installed,
  // say), which is not kept.
  bool lasting = true;
};

// An outcome holding a picture, and one holding a failure.
PreviewOutcome picture_outcome(std::string bytes, std::string mime_type, PreviewSource source,
                               std::string damage = {});
PreviewOutcome failure_outcome(int status, std::string error);

// The lower-cased extension of the file at `path`.
std::string extension_of(const std::string &path);

// The camera's preview among the JPEGs embedded in the file at `path`: the one with the most
// pixels (a file may hold a larger picture in fewer bytes than a smaller one, and its raw data
// may itself be a lossless JPEG, which has no picture a browser can show) that `check` accepts.
// TIFF-based files are read only where their directories point;
// the others, and those whose directories name no usable preview, are scanned whole.
BytesResult camera_preview_of(const std::string &path, const JpegCheck &check);

// The largest preview of the file at `path` by its route (`ext` chooses it): the camera's
// previews it looks at are taken only when `check` accepts them; dcraw runs with `tools`, its
// checks decoding on up to `threads` cores.
PreviewOutcome full_preview_by_route(const std::string &path, const std::string &ext,
                                     const JpegCheck &check, const DecodeTools &tools,
                                     unsigned threads);

// The sensor data of a RAW file developed by dcraw (for a file whose camera preview is too
// small for the card). A file without sensor data dcraw reads (a preview-only sample, a CR3)
// has none.
PreviewOutcome developed_by_dcraw(const std::string &path, const std::string &ext,
                                  const DecodeTools &tools);
