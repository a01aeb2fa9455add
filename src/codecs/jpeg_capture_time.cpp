#include "codecs/jpeg_capture_time.hpp"

#include "codecs/jpeg_segments.hpp"
#include "codecs/tiff_capture_time.hpp"

#include <algorithm>
#include <array>

namespace {

// Enough for the JFIF and Exif segments of most files; when the walk is cut short inside it,
// the head is read again at the largest size an Exif segment can follow within (a JFIF segment,
// a full 64 KiB Exif segment before it, or a few large segments).
constexpr std::array<std::size_t, 2> kHeadBytes = {std::size_t{16} << 10U, std::size_t{256} << 10U};

constexpr std::string_view kExifSignature("Exif\0\0", 6);

enum class Walk { found, not_jpeg, cut_short, none };

struct WalkResult {
  Walk walk = Walk::none;
  ExifCaptureTexts texts;
};

WalkResult walk_segments(std::string_view head) {
  JpegSegments segments(head);
  if (segments.stop() == JpegSegmentsStop::malformed) {
    return {Walk::not_jpeg, {}};
  }
  for (const JpegSegment &segment : segments) {
    if (segment.marker != jpeg_marker::kExifXmp || !segment.body.starts_with(kExifSignature)) {
      continue;
    }
    const std::string_view tiff = segment.body.substr(kExifSignature.size());
    auto texts = tiff_capture_texts(reader_of_bytes(tiff), tiff.size());
    return {Walk::found, texts.value_or(ExifCaptureTexts{})};
  }
  return {segments.stop() == JpegSegmentsStop::cut_short ? Walk::cut_short : Walk::none, {}};
}

} // namespace

ByteReader reader_within(ByteReader read, std::uint64_t start, std::uint64_t length) {
  return [read = std::move(read), start, length](std::uint64_t offset,
                                                 std::size_t wanted) -> std::optional<std::string> {
    if (offset > length) {
      return std::nullopt;
    }
    return read(start + offset,
                static_cast<std::size_t>(std::min<std::uint64_t>(wanted, length - offset)));
  };
}

std::optional<ExifCaptureTexts> jpeg_capture_texts(const ByteReader &read,
                                                   std::uint64_t file_size) {
  const auto start = read(0, 2);
  if (!start || *start != "\xFF\xD8") {
    return std::nullopt;
  }
  for (const std::size_t head_bytes : kHeadBytes) {
    const auto head =
        read(0, static_cast<std::size_t>(std::min<std::uint64_t>(head_bytes, file_size)));
    if (!head) {
      return std::nullopt;
    }
    const WalkResult result = walk_segments(*head);
    switch (result.walk) {
    case Walk::not_jpeg:
      return std::nullopt;
    case Walk::found:
      return result.texts;
    case Walk::none:
      return ExifCaptureTexts{};
    case Walk::cut_short:
      if (head->size() >= file_size) {
        return ExifCaptureTexts{};
      }
      break;
    }
  }
  return ExifCaptureTexts{};
}
