#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The marker structure of JPEG bytes: where a JPEG stream lies inside other bytes, and whether
// a stream is complete. Plain byte logic; decoding pixels is image_converter's work.

// Marker codes (the byte after 0xFF).
namespace jpeg_marker {
inline constexpr unsigned char kPrefix = 0xFF;
inline constexpr unsigned char kStuffing = 0x00; // 0xFF 0x00: a data byte inside a scan
inline constexpr unsigned char kTemporary = 0x01;
inline constexpr unsigned char kFirstFrame = 0xC0; // SOF0 .. SOF15, except the three below
inline constexpr unsigned char kLastFrame = 0xCF;
inline constexpr unsigned char kHuffmanTable = 0xC4;
inline constexpr unsigned char kExtension = 0xC8;
inline constexpr unsigned char kArithmeticTable = 0xCC;
inline constexpr unsigned char kFirstRestart = 0xD0; // RST0 .. RST7
inline constexpr unsigned char kLastRestart = 0xD7;
inline constexpr unsigned char kStartOfImage = 0xD8;
inline constexpr unsigned char kEndOfImage = 0xD9;
inline constexpr unsigned char kStartOfScan = 0xDA;
} // namespace jpeg_marker

// A JPEG found inside other bytes: bytes [start, end).
struct JpegSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - start; }
  bool operator==(const JpegSpan &) const = default;
};

// The longest stretch of `bytes` that opens with FF D8 FF and closes at the first FF D9
// after it (the end pair may start at the start marker's third byte). Every start marker
// pairs with the first end marker after it, so streams may nest; among equal lengths the
// later start wins. One forward pass, linear in the size of `bytes`.
std::optional<JpegSpan> find_largest_embedded_jpeg(std::string_view bytes);

// Every candidate of that scan that can be the longest for its end marker: for each end
// marker, the earliest start that pairs with it, in file order.
std::vector<JpegSpan> embedded_jpeg_candidates(std::string_view bytes);

// True when `bytes` walk from start-of-image to end-of-image through well-formed segments: a
// frame header with a width and components, and at least one scan after it whose
// entropy-coded data runs to the next marker. Bytes after the end-of-image marker are ignored.
bool has_complete_jpeg_structure(std::string_view bytes);

// How that walk ended: at an end-of-image marker after a frame and a scan, at the end of the
// bytes before one (a file cut short), or at something no JPEG holds.
enum class JpegEnding { complete, cut_short, malformed };
struct JpegWalk {
  JpegEnding ending = JpegEnding::malformed;
  std::size_t end = 0; // when complete: the length of the stream, up to its end-of-image marker
};
JpegWalk walk_jpeg_structure(std::string_view bytes);
