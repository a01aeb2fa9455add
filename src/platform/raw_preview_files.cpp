/*
 * Gets a RAW file's bytes to the preview selection in codecs/, either loaded whole or read
 * piecemeal through an open descriptor.
 */
#include "platform/raw_preview_files.hpp"

#include "platform/file_byte_reader.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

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
  // The reader is built from the bare descriptor number, so `opened` has to outlive this call.
  return preview_from_tiff_directories(file_byte_reader(opened->fd.get()), opened->size, check);
}
