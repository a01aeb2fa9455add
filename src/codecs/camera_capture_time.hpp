#pragma once

#include "codecs/exif_date_time.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>

// The capture time texts of a camera file whose structure the byte readers here know: a TIFF
// (tiff_capture_time.hpp), a JPEG (jpeg_capture_time.hpp), a CR3 (cr3_capture_time.hpp) or a
// RAF (raf_capture_time.hpp). None for any other file (CRW, HEIC, PNG, WebP…), which a general
// metadata reader takes.
std::optional<ExifCaptureTexts> camera_capture_texts(const ByteReader &read,
                                                     std::uint64_t file_size);
