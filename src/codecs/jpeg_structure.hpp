#pragma once

#include "codecs/jpeg_segments.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The marker structure of JPEG bytes: where a JPEG stream lies inside other bytes, whether a
// stream is complete, and what its frame header says. Plain byte logic; decoding pixels is
// jpeg_scaling's and image_converter's work.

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

// The frame header of a JPEG: its marker (0xC0 baseline, 0xC2 progressive, 0xC3 lossless ...)
// and pixel size, read from the bytes up to it (the head of the stream is enough).
struct JpegFrame {
  unsigned char marker = 0;
  int width = 0;
  int height = 0;
};
std::optional<JpegFrame> jpeg_frame_of(std::string_view head);

// True for the frames a web view draws: baseline and progressive Huffman JPEG.
bool is_displayable_frame(const JpegFrame &frame);
