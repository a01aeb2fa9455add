#pragma once

#include "codecs/jpeg_structure.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a TIFF-based RAW file (NEF, CR2, ARW, DNG) keeps its JPEG pictures, found by walking
// its image directories instead of scanning every byte: a 28 MB NEF is read for a few
// kilobytes of directories and the 2 MB preview, not whole. Plain byte logic; the caller
// reads the file.

// A JPEG stream a directory points at, with the pixel size that directory states for its
// image (ImageWidth, ImageLength; 0 and 0 when it states none).
struct TiffJpeg {
  JpegSpan span;
  int stated_width = 0;
  int stated_height = 0;
  bool operator==(const TiffJpeg &) const = default;
};

// The JPEG streams the file's directories hold as pictures, in the order found: the
// JPEGInterchangeFormat pictures, and single-strip images whose data opens with a JPEG
// start-of-image. Only directories whose image is a JPEG picture count: one that states
// another compression (the raw data of a lossy DNG or a NEF) or a photometric interpretation
// other than grey, RGB or YCbCr (CFA or linear raw data) is passed over. Empty when the file is
// not a TIFF (CR3, RAF ...) or names none. IFD0, the IFDs chained after it and their
// SubIFDs are walked, 64 directories at most.
std::vector<TiffJpeg> tiff_jpeg_pictures(const ByteReader &read, std::uint64_t file_size);

// The spans of tiff_jpeg_pictures.
std::vector<JpegSpan> tiff_jpeg_spans(const ByteReader &read, std::uint64_t file_size);
