#include "codecs/cr3_capture_time.hpp"

#include "codecs/jpeg_capture_time.hpp"
#include "codecs/tiff_capture_time.hpp"

namespace {

constexpr std::string_view
    kCanonMetadataUuid("\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48", 16);
constexpr std::size_t kUuidBytes = 16;
// The boxes looked at in one parent at most: a CR3 has a handful at each level.
constexpr int kMaxBoxes = 64;

struct Box {
  std::uint64_t body = 0; // where its content starts
  std::uint64_t end = 0;  // just after it
};

std::uint64_t read_be(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value = (value << 8U) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The first box of type `type` among those from `start` to `end`; for a "uuid" box, the first
// whose UUID is `uuid` (its body then starts after the UUID).
std::optional<Box> find_box(const ByteReader &read, std::uint64_t start, std::uint64_t end,
                            std::string_view type, std::string_view uuid = {}) {
  std::uint64_t at = start;
  for (int i = 0; i < kMaxBoxes && at + 8 <= end; ++i) {
    const auto header = read(at, 8 + 8 + kUuidBytes);
    if (!header || header->size() < 8) {
      return std::nullopt;
    }
    std::uint64_t size = read_be(*header, 0, 4);
    std::uint64_t body = at + 8;
    if (size == 1) { // a 64-bit size follows the type
      if (header->size() < 16) {
        return std::nullopt;
      }
      size = read_be(*header, 8, 8);
      body += 8;
    } else if (size == 0) { // the box runs to the end of its parent
      size = end - at;
    }
    if (size < body - at || size > end - at) {
      return std::nullopt;
    }
    const std::uint64_t box_end = at + size;
    if (std::string_view(*header).substr(4, 4) == type) {
      if (uuid.empty()) {
        return Box{body, box_end};
      }
      const std::size_t in_header = static_cast<std::size_t>(body - at);
      if (box_end - body >= kUuidBytes && header->size() >= in_header + kUuidBytes &&
          std::string_view(*header).substr(in_header, kUuidBytes) == uuid) {
        return Box{body + kUuidBytes, box_end};
      }
    }
    at = box_end;
  }
  return std::nullopt;
}

} // namespace

std::optional<ExifCaptureTexts> cr3_capture_texts(const ByteReader &read, std::uint64_t file_size) {
  const auto head = read(0, 12);
  if (!head || head->size() < 12 || head->substr(4, 8) != "ftypcrx ") {
    return std::nullopt;
  }
  const auto movie = find_box(read, 0, file_size, "moov");
  if (!movie) {
    return ExifCaptureTexts{};
  }
  const auto canon = find_box(read, movie->body, movie->end, "uuid", kCanonMetadataUuid);
  if (!canon) {
    return ExifCaptureTexts{};
  }
  const auto exif = find_box(read, canon->body, canon->end, "CMT2");
  if (!exif) {
    return ExifCaptureTexts{};
  }
  const std::uint64_t length = exif->end - exif->body;
  return tiff_capture_texts(reader_within(read, exif->body, length), length)
      .value_or(ExifCaptureTexts{});
}
