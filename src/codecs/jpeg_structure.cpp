#include "jpeg/jpeg_structure.hpp"

#include <cstring>

namespace {

using namespace jpeg_marker;

unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::size_t read_be16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::size_t>(byte_at(bytes, at)) << 8U) | byte_at(bytes, at + 1);
}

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

bool is_restart(unsigned char marker) {
  return marker >= kFirstRestart && marker <= kLastRestart;
}

bool is_frame_header(unsigned char marker) {
  return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTable &&
         marker != kExtension && marker != kArithmeticTable;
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
    } else if (next == kStuffing || is_restart(next)) {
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
  if (bytes.size() < 4 || byte_at(bytes, 0) != kPrefix || byte_at(bytes, 1) != kStartOfImage) {
    return kMalformed;
  }
  bool saw_frame = false;
  bool saw_scan = false;
  std::size_t at = 2;
  while (true) {
    if (at >= bytes.size()) {
      return kCutShort;
    }
    if (byte_at(bytes, at) != kPrefix) {
      return kMalformed;
    }
    while (at < bytes.size() && byte_at(bytes, at) == kPrefix) {
      ++at;
    }
    if (at >= bytes.size()) {
      return kCutShort;
    }
    const unsigned char marker = byte_at(bytes, at++);
    if (marker == kEndOfImage) {
      return saw_frame && saw_scan ? JpegWalk{JpegEnding::complete, at} : kMalformed;
    }
    if (marker == kStartOfImage || marker == kStuffing) {
      return kMalformed;
    }
    if (marker == kTemporary || is_restart(marker)) {
      continue; // markers without a length
    }
    if (at + 2 > bytes.size()) {
      return kCutShort;
    }
    const std::size_t length = read_be16(bytes, at);
    if (length < 2) {
      return kMalformed;
    }
    if (at + length > bytes.size()) {
      return kCutShort;
    }
    if (is_frame_header(marker)) {
      // precision, height, width, component count
      if (length < 8 || read_be16(bytes, at + 5) == 0 || bytes[at + 7] == 0) {
        return kMalformed;
      }
      saw_frame = true;
    }
    at += length;
    if (marker == kStartOfScan) {
      if (!saw_frame) {
        return kMalformed;
      }
      saw_scan = true;
      at = skip_entropy_data(bytes, at);
      if (at == std::string_view::npos) {
        return kCutShort;
      }
    }
  }
}

bool has_complete_jpeg_structure(std::string_view bytes) {
  return walk_jpeg_structure(bytes).ending == JpegEnding::complete;
}
