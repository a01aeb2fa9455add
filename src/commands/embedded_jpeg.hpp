#pragma once

#include "jpeg/jpeg_structure.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Bytes, or the text of why there are none.
struct BytesResult {
  std::optional<std::string> bytes;
  std::string error; // empty when `bytes` is set
};

// The smallest embedded JPEG that counts as a preview.
inline constexpr std::size_t kMinEmbeddedJpegSize = 50'000;

// The largest JPEG embedded in the file at `path`: its bytes, or an error text: the I/O
// error text when the file cannot be read ("Not a regular file" for a FIFO or a device),
// "No embedded JPEG found", or "Embedded JPEG too small" when the largest is shorter than
// kMinEmbeddedJpegSize.
BytesResult extract_embedded_jpeg(const std::string &path);

// The same choice made on bytes already in memory.
BytesResult extract_embedded_jpeg_from(std::string_view bytes);
