#pragma once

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

// A JPEG found inside a file: bytes [start, end).
struct JpegSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - start; }
  bool operator==(const JpegSpan &) const = default;
};

// The longest stretch of `bytes` that opens with FF D8 FF and closes at the first FF D9
// after it (the end pair may start at the start marker's third byte). Every start marker
// pairs with the first end marker after it, so streams may nest; among equal lengths the
// later start wins. One forward pass, linear in the size of `bytes`.
std::optional<JpegSpan> find_largest_embedded_jpeg(std::string_view bytes);

// The largest JPEG embedded in the file at `path`: its bytes, or an error text: the I/O
// error text when the file cannot be read, "No embedded JPEG found", or
// "Embedded JPEG too small" when the largest is shorter than kMinEmbeddedJpegSize.
BytesResult extract_embedded_jpeg(const std::string &path);

// The same choice made on bytes already in memory.
BytesResult extract_embedded_jpeg_from(std::string_view bytes);

// Reads the whole file at `path`; the error is the I/O error text.
BytesResult read_whole_file(const std::string &path);
