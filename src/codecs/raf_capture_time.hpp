#pragma once

#include "codecs/exif_date_time.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>

// The capture time texts of a Fujifilm RAF file: its header points at the embedded JPEG, whose
// Exif segment holds them (see jpeg_capture_time.hpp). Only the header and that JPEG's head are
// read.

// None when the bytes do not open with the RAF signature ("FUJIFILMCCD-RAW "); the texts found
// otherwise.
std::optional<ExifCaptureTexts> raf_capture_texts(const ByteReader &read, std::uint64_t file_size);
