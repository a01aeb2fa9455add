#pragma once

#include "jpeg/jpeg_structure.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a TIFF-based RAW file (NEF, CR2, ARW, DNG) keeps its JPEG pictures, found by walking
// its image directories instead of scanning every byte: a 28 MB NEF is read for a few
// kilobytes of directories and the 2 MB preview, not whole. Plain byte logic; the caller
// reads the file.

// Reads up to `length` bytes at `offset` of the file (fewer at its end); empty when it cannot.
using ByteReader =
    std::function<std::optional<std::string>(std::uint64_t offset, std::size_t length)>;

// The spans of the JPEG streams the file's directories point at, in the order found: the
// JPEGInterchangeFormat pictures, and single-strip images whose data opens with a JPEG
// start-of-image. Empty when the file is not a TIFF (CR3, RAF, RW2 ...) or names none. IFD0,
// the IFDs chained after it and their SubIFDs are walked, 64 directories at most.
std::vector<JpegSpan> tiff_jpeg_spans(const ByteReader &read, std::uint64_t file_size);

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
