#pragma once

#include "codecs/exif_date_time.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <optional>

// The capture time texts of a JPEG, from the TIFF structure of its Exif segment (APP1 opening
// with "Exif\0\0"; see tiff_capture_time.hpp). Only the head of the file up to that segment is
// read: a few kilobytes, more only when earlier segments are large.

// None when the bytes do not open with a JPEG start-of-image; the texts found otherwise (none
// of them for a JPEG without an Exif segment, or whose segments are damaged before it).
std::optional<ExifCaptureTexts> jpeg_capture_texts(const ByteReader &read, std::uint64_t file_size);

// The bytes `read` serves from `start` on, `length` of them at most, as a reader of their own
// (offset 0 is `start`).
ByteReader reader_within(ByteReader read, std::uint64_t start, std::uint64_t length);
