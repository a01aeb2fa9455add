#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

// The marker segments of JPEG bytes, walked one at a time with every length checked against
// the bytes there are. Every reader of JPEG headers in the backend walks them this way.

// Marker codes (the byte after 0xFF).
namespace jpeg_marker {
inline constexpr unsigned char kPrefix = 0xFF;
inline constexpr unsigned char kStuffing = 0x00; // 0xFF 0x00: a data byte inside a scan
inline constexpr unsigned char kTemporary = 0x01;
inline constexpr unsigned char kFirstFrame = 0xC0; // SOF0 .. SOF15, except the three below
inline constexpr unsigned char kBaselineFrame = 0xC0;
inline constexpr unsigned char kExtendedFrame = 0xC1;
inline constexpr unsigned char kProgressiveFrame = 0xC2;
inline constexpr unsigned char kLastFrame = 0xCF;
inline constexpr unsigned char kHuffmanTable = 0xC4;
inline constexpr unsigned char kExtension = 0xC8;
inline constexpr unsigned char kArithmeticTable = 0xCC;
inline constexpr unsigned char kFirstRestart = 0xD0; // RST0 .. RST7
inline constexpr unsigned char kLastRestart = 0xD7;
inline constexpr unsigned char kStartOfImage = 0xD8;
inline constexpr unsigned char kEndOfImage = 0xD9;
inline constexpr unsigned char kStartOfScan = 0xDA;
inline constexpr unsigned char kQuantizationTable = 0xDB;
inline constexpr unsigned char kRestartInterval = 0xDD;
inline constexpr unsigned char kJfif = 0xE0;    // APP0
inline constexpr unsigned char kExifXmp = 0xE1; // APP1
inline constexpr unsigned char kIcc = 0xE2;     // APP2
} // namespace jpeg_marker

namespace jpeg_bytes {

// The byte at `at`, and the big-endian 16-bit number at `at` (a segment length); the caller has
// checked that they lie within `bytes`.
inline unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

inline std::size_t read_be16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::size_t>(byte_at(bytes, at)) << 8U) | byte_at(bytes, at + 1);
}

} // namespace jpeg_bytes

// RST0 .. RST7, which stand alone, without a length.
bool is_restart_marker(unsigned char marker);

// The start-of-frame markers (SOF0 .. SOF15; not DHT, JPG or DAC, which share their range).
bool is_frame_marker(unsigned char marker);

// One segment: its marker, where it lies and what it holds.
struct JpegSegment {
  unsigned char marker = 0;
  std::size_t at = 0;    // the offset of the 0xFF before the marker (after any fill bytes)
  std::size_t end = 0;   // the offset just after the segment
  std::string_view body; // the bytes after the length field; empty for markers without one
};

// Why a walk stopped: it has not (yet), or after end-of-image, after a start-of-scan (whose
// entropy-coded data follows; the caller skips it and may walk on from the next marker), at the
// end of the bytes inside a segment (cut short), or at something no JPEG holds.
enum class JpegSegmentsStop { walking, end_of_image, start_of_scan, cut_short, malformed };

// The segments after start-of-image, in order, up to and including the first start-of-scan or
// end-of-image. Fill bytes (0xFF 0xFF ...) before a marker are passed over; RST0 .. RST7 and
// TEM come without a body. A segment whose length is below 2, a stuffed 0x00 or a second
// start-of-image is malformed; one whose length runs past the bytes is cut short. Neither is
// yielded.
//
//   for (const JpegSegment &segment : JpegSegments(jpeg)) { ... }
class JpegSegments {
public:
  // From the start of `jpeg`, which must open with start-of-image (else nothing is yielded
  // and the walk is malformed).
  explicit JpegSegments(std::string_view jpeg);
  // From offset `at` of `jpeg`, where a marker is expected (after a scan's data, say).
  JpegSegments(std::string_view jpeg, std::size_t at);

  // The next segment; none once the walk has stopped.
  std::optional<JpegSegment> next();
  JpegSegmentsStop stop() const { return stop_; }
  // Where the walk stands: after the last segment yielded.
  std::size_t position() const { return at_; }

  class iterator {
  public:
    using value_type = JpegSegment;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(JpegSegments *walk) : walk_(walk), current_(walk->next()) {}
    const JpegSegment &operator*() const { return *current_; }
    const JpegSegment *operator->() const { return &*current_; }
    iterator &operator++() {
      current_ = walk_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t /*end*/) const { return !current_; }

  private:
    JpegSegments *walk_ = nullptr;
    std::optional<JpegSegment> current_;
  };
  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() { return {}; }

private:
  std::optional<JpegSegment> halt(JpegSegmentsStop why);

  std::string_view jpeg_;
  std::size_t at_ = 0;
  JpegSegmentsStop stop_ = JpegSegmentsStop::walking;
};
