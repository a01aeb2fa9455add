/*
 * Takes the JPEG's place from fixed header fields and hands that span to jpeg_capture_texts
 * through a reader narrowed to it. Nullopt is kept for files without the signature; once it
 * matches, a short header, a bad pointer or a JPEG that yields nothing gives empty texts instead.
 */
#include "codecs/raf_capture_time.hpp"

#include "codecs/jpeg_capture_time.hpp"

namespace {

constexpr std::string_view kSignature = "FUJIFILMCCD-RAW ";
// Where the header keeps the embedded JPEG's offset and length (big-endian 32-bit numbers).
constexpr std::size_t kJpegPointerAt = 84;
constexpr std::size_t kHeaderBytes = kJpegPointerAt + 8;

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8U) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

} // namespace

std::optional<ExifCaptureTexts> raf_capture_texts(const ByteReader &read, std::uint64_t file_size) {
  const auto header = read(0, kHeaderBytes);
  if (!header || !header->starts_with(kSignature)) {
    return std::nullopt;
  }
  if (header->size() < kHeaderBytes) {
    return ExifCaptureTexts{};
  }
  const std::uint64_t jpeg_at = read_be32(*header, kJpegPointerAt);
  const std::uint64_t jpeg_length = read_be32(*header, kJpegPointerAt + 4);
  // The first test keeps the subtraction from wrapping. With file_size 1000 and jpeg_at 900, a
  // length of 100 passes and 101 does not.
  if (jpeg_at >= file_size || jpeg_length > file_size - jpeg_at) {
    return ExifCaptureTexts{};
  }
  return jpeg_capture_texts(reader_within(read, jpeg_at, jpeg_length), jpeg_length)
      .value_or(ExifCaptureTexts{});
}
