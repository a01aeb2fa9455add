#pragma once

#include "codecs/exif_date_time.hpp"

#include <optional>
#include <string>
#include <variant>

// The capture time texts of camera files on disk, read by the byte readers of codecs/ where
// they know the file's structure (only the directories and values they need are read, never
// the whole file), else by Exiv2.

// The texts of the file at `path`, or the I/O error text when it cannot be opened or read
// ("Not a regular file" for a FIFO or a device). A file whose structure codecs/ does not know
// is read with Exiv2 (read_exif_values, on the thread that does the XMP work); one Exiv2 cannot
// read either has no texts.
std::variant<ExifCaptureTexts, std::string> read_capture_texts(const std::string &path);
