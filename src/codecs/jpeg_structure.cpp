#include "codecs/jpeg_structure.hpp"

#include <cstring>

namespace {

using namespace jpeg_marker;
using jpeg_bytes::byte_at;
using jpeg_bytes::read_be16;

// Smallest offset p >= from (p + 1 < n) with bytes[p] == `second` and bytes[p - 1] == 0xFF,
// or npos. `from` must be at least 1.
std::size_t find_pair_ending_at(std::string_view bytes, std::size_t from, unsigned char second) {
  const std::size_t n = bytes.size();
  while (from < n) {
    const void *found = std::memchr(bytes.data() + from, second, n - from);
    if (found == nullptr) {
      return std::string_view::npos;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data());
    if (byte_at(bytes, at - 1) == kPrefix) {
      return at;
    }
    from = at + 1;
  }
  return std::string_view::npos;
}

// True when a frame header's body states a width and at least one component (the height may
// come later, in a DNL segment).
bool states_a_picture(std::string_view frame) {
  // precision, height, width, component count
  return frame.size() >= 6 && read_be16(frame, 3) != 0 && byte_at(frame, 5) != 0;
}

// Skips entropy-coded data starting at `at`; returns the offset of the next real marker's
// 0xFF, or npos when the data runs off the end.
std::size_t skip_entropy_data(std::string_view bytes, std::size_t at) {
  while (at < bytes.size()) {
    const void *found = std::memchr(bytes.data() + at, kPrefix, bytes.size() - at);
    if (found == nullptr) {
      return std::string_view::npos;
    }
    const auto ff = static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data());
    if (ff + 1 >= bytes.size()) {
      return std::string_view::npos;
    }
    const unsigned char next = byte_at(bytes, ff + 1);
    if (next == kPrefix) {
      at = ff + 1; // fill byte before a marker
    } else if (next == kStuffing || is_restart_marker(next)) {
      at = ff + 2;
    } else {
      return ff;
    }
  }
  return std::string_view::npos;
}

} // namespace

// Each start marker's end is the first end pair whose D9 lies at or after start + 3. Starts
// that are still waiting all get the same end, and no start marker can overlap an end pair,
// so of one waiting group only the earliest start (the longest candidate) can win. The scan
// therefore alternates: find the next start (memchr for D8), then its end (memchr for D9),
// and goes on after that end. Every byte is looked at a bounded number of times.
std::vector<JpegSpan> embedded_jpeg_candidates(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::vector<JpegSpan> candidates;
  std::size_t from = 1;
  while (n >= 4 && from < n) {
    // A start FF D8 FF at offset i needs i + 4 <= n.
    std::size_t d8 = find_pair_ending_at(bytes, from, kStartOfImage);
    while (d8 != std::string_view::npos && d8 + 3 <= n && byte_at(bytes, d8 + 1) != kPrefix) {
      d8 = find_pair_ending_at(bytes, d8 + 1, kStartOfImage);
    }
    if (d8 == std::string_view::npos || d8 + 3 > n) {
      break;
    }
    const std::size_t start = d8 - 1;
    const std::size_t d9 = find_pair_ending_at(bytes, start + 3, kEndOfImage);
    if (d9 == std::string_view::npos) {
      break; // no end for this start, nor for any later one
    }
    candidates.push_back(JpegSpan{start, d9 + 1});
    from = d9 + 1;
  }
  return candidates;
}

std::optional<JpegSpan> find_largest_embedded_jpeg(std::string_view bytes) {
  std::optional<JpegSpan> best;
  for (const JpegSpan &span : embedded_jpeg_candidates(bytes)) {
    // Later groups start later, so ">=" hands ties to the later start.
    if (!best || span.size() >= best->size()) {
      best = span;
    }
  }
  return best;
}

JpegWalk walk_jpeg_structure(std::string_view bytes) {
  constexpr JpegWalk kMalformed{JpegEnding::malformed, 0};
  constexpr JpegWalk kCutShort{JpegEnding::cut_short, 0};
  if (bytes.size() < 4) {
    return kMalformed;
  }
  bool saw_frame = false;
  bool saw_scan = false;
  JpegSegments segments(bytes);
  while (true) {
    for (const JpegSegment &segment : segments) {
      if (is_frame_marker(segment.marker)) {
        if (!states_a_picture(segment.body)) {
          return kMalformed;
        }
        saw_frame = true;
      }
      if (segment.marker == kStartOfScan && !saw_frame) {
        return kMalformed;
      }
    }
    switch (segments.stop()) {
    case JpegSegmentsStop::end_of_image:
      return saw_frame && saw_scan ? JpegWalk{JpegEnding::complete, segments.position()}
                                   : kMalformed;
    case JpegSegmentsStop::start_of_scan: {
      saw_scan = true;
      const std::size_t next = skip_entropy_data(bytes, segments.position());
      if (next == std::string_view::npos) {
        return kCutShort;
      }
      segments = JpegSegments(bytes, next);
      break;
    }
    case JpegSegmentsStop::cut_short:
      return kCutShort;
    case JpegSegmentsStop::walking:
    case JpegSegmentsStop::malformed:
      return kMalformed;
    }
  }
}

bool has_complete_jpeg_structure(std::string_view bytes) {
  return walk_jpeg_structure(bytes).ending == JpegEnding::complete;
}

std::optional<JpegFrame> jpeg_frame_of(std::string_view head) {
  for (const JpegSegment &segment : JpegSegments(head)) {
    if (is_frame_marker(segment.marker)) {
      if (segment.body.size() < 6) {
        return std::nullopt;
      }
      return JpegFrame{segment.marker, static_cast<int>(read_be16(segment.body, 3)),
                       static_cast<int>(read_be16(segment.body, 1))};
    }
  }
  return std::nullopt;
}

bool is_displayable_frame(const JpegFrame &frame) {
  return (frame.marker == kBaselineFrame || frame.marker == kExtendedFrame ||
          frame.marker == kProgressiveFrame) &&
         frame.width > 0 && frame.height > 0;
}
