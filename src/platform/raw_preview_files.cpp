#include "platform/raw_preview_files.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <span>

BytesResult extract_embedded_jpeg(const std::string &path, const JpegCheck &check) {
  const auto file = read_whole_file(path);
  if (!file) {
    return {std::nullopt, error_text(file.error())};
  }
  return extract_embedded_jpeg_from(file.value(), check);
}

std::optional<std::string> preview_from_tiff_directories(const std::string &path,
                                                         const JpegCheck &check) {
  const auto opened = open_regular_file(path);
  if (!opened) {
    return std::nullopt;
  }
  const int fd = opened->fd.get();
  const ByteReader read = [fd](std::uint64_t offset,
                               std::size_t length) -> std::optional<std::string> {
    std::string bytes(length, '\0');
    const auto got = read_at(fd, offset, std::span<char>(bytes.data(), bytes.size()));
    if (!got) {
      return std::nullopt;
    }
    bytes.resize(*got);
    return bytes;
  };
  return preview_from_tiff_directories(read, opened->size, check);
}
