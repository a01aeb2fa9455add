#include "commands/embedded_jpeg.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"

BytesResult extract_embedded_jpeg_from(std::string_view bytes) {
  const auto span = find_largest_embedded_jpeg(bytes);
  if (!span) {
    return {std::nullopt, "No embedded JPEG found"};
  }
  if (span->size() < kMinEmbeddedJpegSize) {
    return {std::nullopt, "Embedded JPEG too small"};
  }
  return {std::string(bytes.substr(span->start, span->size())), {}};
}

BytesResult extract_embedded_jpeg(const std::string &path) {
  const auto file = read_whole_file(path);
  if (!file) {
    return {std::nullopt, error_text(file.error())};
  }
  return extract_embedded_jpeg_from(file.value());
}
