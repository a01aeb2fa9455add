#pragma once

#include "codecs/raw_embedded_previews.hpp"

#include <string>

// The camera previews of RAW files read from disk: the byte logic of codecs/ over the file.

// The largest JPEG embedded in the file at `path` that `check` accepts (as
// extract_embedded_jpeg_from chooses it), or an error text: the I/O error text when the file
// cannot be read ("Not a regular file" for a FIFO or a device), else that of the choice.
BytesResult extract_embedded_jpeg(const std::string &path, const JpegCheck &check = {});

// The preview the image directories of the file at `path` point at (as
// preview_from_tiff_directories chooses it), reading only what that choice needs. Empty when
// the file cannot be opened, is no such TIFF or none of its pictures passes.
std::optional<std::string> preview_from_tiff_directories(const std::string &path,
                                                         const JpegCheck &check);
