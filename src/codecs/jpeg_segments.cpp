/*
 * Walks JPEG marker segments one per next() call, advancing `at_` past each and recording in
 * `stop_` why the walk ended. Once `stop_` leaves `walking`, next() yields nothing more.
 * End-of-image and start-of-scan are still returned as segments, whereas halt() ends the walk
 * without one.
 */
#include "codecs/jpeg_segments.hpp"

namespace {

using namespace jpeg_marker;
using jpeg_bytes::byte_at;
using jpeg_bytes::read_be16;

} // namespace

bool is_restart_marker(unsigned char marker) {
  return marker >= kFirstRestart && marker <= kLastRestart;
}

bool is_frame_marker(unsigned char marker) {
  return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTable &&
         marker != kExtension && marker != kArithmeticTable;
}

JpegSegments::JpegSegments(std::string_view jpeg) : jpeg_(jpeg), at_(2) {
  if (jpeg.size() < 2 || byte_at(jpeg, 0) != kPrefix || byte_at(jpeg, 1) != kStartOfImage) {
    at_ = 0;
    stop_ = JpegSegmentsStop::malformed;
  }
}

// Start-of-image is not checked here, so a walk can resume in the middle of a file.
JpegSegments::JpegSegments(std::string_view jpeg, std::size_t at) : jpeg_(jpeg), at_(at) {}

std::optional<JpegSegment> JpegSegments::halt(JpegSegmentsStop why) {
  stop_ = why;
  return std::nullopt;
}

std::optional<JpegSegment> JpegSegments::next() {
  if (stop_ != JpegSegmentsStop::walking) {
    return std::nullopt;
  }
  if (at_ >= jpeg_.size()) {
    return halt(JpegSegmentsStop::cut_short);
  }
  if (byte_at(jpeg_, at_) != kPrefix) {
    return halt(JpegSegmentsStop::malformed);
  }
  while (at_ < jpeg_.size() && byte_at(jpeg_, at_) == kPrefix) {
    ++at_;
  }
  if (at_ >= jpeg_.size()) {
    return halt(JpegSegmentsStop::cut_short);
  }
  JpegSegment segment;
  segment.at = at_ - 1;
  segment.marker = byte_at(jpeg_, at_++);
  // Stands for markers without a length; the others overwrite it below.
  segment.end = at_;
  if (segment.marker == kStuffing || segment.marker == kStartOfImage) {
    return halt(JpegSegmentsStop::malformed);
  }
  if (segment.marker == kEndOfImage) {
    stop_ = JpegSegmentsStop::end_of_image;
    return segment;
  }
  if (segment.marker == kTemporary || is_restart_marker(segment.marker)) {
    return segment;
  }
  if (at_ + 2 > jpeg_.size()) {
    return halt(JpegSegmentsStop::cut_short);
  }
  const std::size_t length = read_be16(jpeg_, at_);
  if (length < 2) {
    return halt(JpegSegmentsStop::malformed);
  }
  // The check above ensures `at_` is within the bytes, so this subtraction cannot wrap.
  if (length > jpeg_.size() - at_) {
    return halt(JpegSegmentsStop::cut_short);
  }
  // The length counts its own two bytes: with `at_` 4 and length 16, the body is 14 bytes from 6
  // and the walk moves to 20.
  segment.body = jpeg_.substr(at_ + 2, length - 2);
  at_ += length;
  segment.end = at_;
  if (segment.marker == kStartOfScan) {
    stop_ = JpegSegmentsStop::start_of_scan;
  }
  return segment;
}
