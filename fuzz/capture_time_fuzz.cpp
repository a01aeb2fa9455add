// The capture time readers follow offsets, box sizes and segment lengths from untrusted camera
// files, and parse the texts they find: whatever the bytes, they must never crash, read out of
// bounds or hand back a text longer than they read; a parsed time is a real calendar time.
#include "codecs/camera_capture_time.hpp"
#include "codecs/cr3_capture_time.hpp"
#include "codecs/exif_date_time.hpp"
#include "codecs/jpeg_capture_time.hpp"
#include "codecs/raf_capture_time.hpp"
#include "codecs/tiff_capture_time.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Years 1 to 9999, each part in range, an offset of at most 23:59, a fraction under a second.
constexpr std::int64_t kEarliestMs = -62135596800000LL;    // 0001-01-01 00:00:00
constexpr std::int64_t kLatestMs = 253402300799000LL;      // 9999-12-31 23:59:59
constexpr std::int64_t kMostOffsetMs = 24LL * 3600 * 1000; // never quite a day

void check(const std::optional<ExifCaptureTexts> &texts) {
  if (!texts) {
    return;
  }
  for (const auto *text : {&texts->date_time, &texts->sub_seconds, &texts->offset}) {
    if (*text && (text->value().empty() || text->value().size() > kMaxExifTextBytes)) {
      std::abort();
    }
  }
  if (const auto ms = capture_ms(*texts, kLatestMs)) {
    if (*ms < kEarliestMs - kMostOffsetMs || *ms > kLatestMs + 1000 + kMostOffsetMs) {
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char *>(data), size);
  const ByteReader read = reader_of_bytes(file);
  check(camera_capture_texts(read, size));
  check(tiff_capture_texts(read, size));
  check(jpeg_capture_texts(read, size));
  check(cr3_capture_texts(read, size));
  check(raf_capture_texts(read, size));
  // The bytes themselves as the three texts.
  const ExifCaptureTexts texts{std::string(file.substr(0, 19)),
                               std::string(file.substr(std::min<std::size_t>(size, 19), 6)),
                               std::string(file.substr(std::min<std::size_t>(size, 25), 6))};
  if (const auto ms = capture_ms(texts, kLatestMs)) {
    if (*ms < kEarliestMs - kMostOffsetMs || *ms > kLatestMs + 1000 + kMostOffsetMs) {
      std::abort();
    }
  }
  return 0;
}
