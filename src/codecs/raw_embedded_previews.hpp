#pragma once

#include "codecs/jpeg_structure.hpp"
#include "codecs/tiff_previews.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Bytes, or the text of why there are none.
struct BytesResult {
  std::optional<std::string> bytes;
  std::string error; // empty when `bytes` is set
};

// The smallest embedded JPEG that counts as a preview.
inline constexpr std::size_t kMinEmbeddedJpegSize = 50'000;

// Tells whether a candidate's bytes are a JPEG worth returning (for the previews: one that
// decodes). Empty: the marker rules alone decide.
using JpegCheck = std::function<bool(std::string_view)>;

// The camera's preview of a TIFF-based RAW file (NEF, CR2, ARW, DNG) as its image directories
// point at it: of the displayable JPEGs they name as pictures, the one with the most pixels that
// `check` accepts. A JPEG whose frame is not the size its directory states is not taken (a
// lossy DNG's raw data is stored as JPEG tiles). Only the directories, the heads of those JPEGs
// and the chosen one are read through `read`. Empty when the file is no such TIFF or none of
// its pictures passes (the caller then scans the whole file).
std::optional<std::string> preview_from_tiff_directories(const ByteReader &read,
                                                         std::uint64_t file_size,
                                                         const JpegCheck &check);

// True for the formats that keep their previews in their directories and nowhere else (DNG):
// the JPEGs a scan of their bytes finds besides them are tiles of raw data (a lossy DNG's),
// never a preview, so such a file is never scanned. `lowered_ext` has no dot.
bool previews_only_in_directories(std::string_view lowered_ext);

// The largest JPEG embedded in `bytes` (a whole camera file) that `check` accepts: its bytes,
// or an error text: "No embedded JPEG found", "Embedded JPEG too small" when the largest is
// shorter than kMinEmbeddedJpegSize, or "Embedded JPEG is damaged" when `check` refuses every
// one that is large enough. Refused candidates give way to the next largest, a few at most.
BytesResult extract_embedded_jpeg_from(std::string_view bytes, const JpegCheck &check = {});
