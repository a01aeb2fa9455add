#pragma once

#include "codecs/exif_date_time.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>

// The capture time texts of a Canon CR3 file, an ISO base media file: its "moov" box holds
// Canon's metadata box (a "uuid" box of Canon's UUID), whose "CMT2" box is a TIFF structure
// whose first directory is the EXIF directory (see tiff_capture_time.hpp). Only the box headers
// on the way and that TIFF's directory and values are read, never the image data.

// None when the file does not open with a "ftyp" box of brand "crx "; the texts found
// otherwise (none of them when the boxes are not where they belong).
std::optional<ExifCaptureTexts> cr3_capture_texts(const ByteReader &read, std::uint64_t file_size);
