#pragma once

#include "codecs/exif_date_time.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>

// The capture time texts of a TIFF-structured file (NEF, CR2, ARW, DNG, ORF, PEF, RW2, or the
// TIFF inside a JPEG's Exif segment): DateTimeOriginal (0x9003), SubSecTimeOriginal (0x9291)
// and OffsetTimeOriginal (0x9011) of the EXIF directory that IFD0 points at (0x8769), or of
// IFD0 itself when the EXIF directory holds no DateTimeOriginal (as some TIFF/EP files keep
// it). Only those two directories and the three values are read.

namespace exif_tag {
inline constexpr std::uint16_t kExifDirectory = 0x8769;
inline constexpr std::uint16_t kDateTimeOriginal = 0x9003;
inline constexpr std::uint16_t kSubSecTimeOriginal = 0x9291;
inline constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
} // namespace exif_tag

// The longest value read of each text; a longer one is cut (no sound value comes near it).
inline constexpr std::uint32_t kMaxExifTextBytes = 64;

// None when the bytes do not open with a TIFF header (tiff_header_of); the texts found
// otherwise, each none where the file does not hold it.
std::optional<ExifCaptureTexts> tiff_capture_texts(const ByteReader &read, std::uint64_t file_size);
