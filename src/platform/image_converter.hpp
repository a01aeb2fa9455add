#pragma once

#include "codecs/jpeg_scaling.hpp" // is_complete_jpeg, jpeg_long_side

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Image work done in-process with libvips, on memory buffers. Every function is thread-safe
// and reports failure as an empty result, never by throwing.

// Starts libvips now, ahead of the first call that needs it.
void warm_image_converter();

// Sets, once and before any thread exists, what libvips would otherwise write into the
// environment as it starts (its install prefix, VIPSHOME). Writing the environment while
// another thread reads it crashes in getenv, and libvips starts on a worker thread.
void prepare_image_converter_environment();

// A developed image (TIFF bytes, as `dcraw -T` writes them) turned into a JPEG of quality 85
// whose long side is `long_side` pixels (smaller images are enlarged, larger ones reduced).
// Empty when the TIFF does not load or when every pixel holds the same value, which is what a
// decoder writes for a file it could not really decode.
std::optional<std::string> developed_tiff_to_jpeg(std::string_view tiff_bytes,
                                                  int long_side = 2400);

// The JPEG `jpeg_bytes` reduced so that its long side is `long_side` pixels, quality 85, pixels
// unturned and metadata kept. Empty when the picture's long side is no larger than that or
// when it does not load.
std::optional<std::string> reduced_jpeg(std::string_view jpeg_bytes, int long_side);

// The same reduction, refusing damaged pictures as is_complete_jpeg does (marker structure,
// and not one decoder warning), with a single decode: empty also when the JPEG is damaged.
std::optional<std::string> reduced_complete_jpeg(std::string_view jpeg_bytes, int long_side);

// The long side of a rendition, and the largest picture one is made of (250 megapixels: a
// stitched panorama, not a decompression bomb).
inline constexpr int kRenditionLongSide = 2400;
inline constexpr std::uint64_t kMaxRenditionPixels = 250'000'000;

// The photo at `path` as JPEG bytes, quality 85, reduced so that its long side is at most
// kRenditionLongSide, for showing formats the web view cannot draw (TIFF, HEIC). The
// orientation tag is kept, pixels are not turned. Empty for pictures of more than
// `max_pixels`.
std::optional<std::string> jpeg_rendition_of_file(const std::string &path,
                                                  std::uint64_t max_pixels = kMaxRenditionPixels);

// The same rendition made from a file's bytes, for a photo that has no path (chosen or
// dropped). Empty when the bytes do not load as a picture or hold more than `max_pixels`.
std::optional<std::string> jpeg_rendition_of_bytes(std::string_view bytes,
                                                   std::uint64_t max_pixels = kMaxRenditionPixels);

// The width and height a picture's header claims (nothing is decoded); empty when the bytes do
// not load as a picture.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize &) const = default;
};
std::optional<PixelSize> picture_size_of(std::string_view bytes);

// The picture file at `path` (JPEG, PNG, WebP, ...) as a JPEG of quality 85 whose long side is
// at most `long_side`, shrunk while loading where the format allows it (a JPEG is decoded at
// 1/2, 1/4 or 1/8 of its size in the DCT domain) and unturned, metadata kept. Empty when it
// does not load or holds more than `max_pixels`.
std::optional<std::string> display_copy_of_file(const std::string &path, int long_side,
                                                std::uint64_t max_pixels = kMaxRenditionPixels);

// True for the formats that need jpeg_rendition_of_file, those of the rendition route in the
// table of photo formats: .tif, .tiff, .heic, .heif (case-insensitive).
bool needs_jpeg_rendition(std::string_view file_name);
