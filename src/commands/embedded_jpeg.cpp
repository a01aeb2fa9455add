/*
 * Reads a camera file whole, lists the JPEGs found in its bytes and returns a copy of the longest
 * one that passes the check. A read failure is reported through the same error text as a failed
 * search.
 */
#include "commands/embedded_jpeg.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <algorithm>

namespace {

// How many large candidates are decoded before the file is given up as damaged.
constexpr std::size_t kMaxCheckedCandidates = 4;

} // namespace

BytesResult extract_embedded_jpeg_from(std::string_view bytes, const JpegCheck &check) {
  auto candidates = embedded_jpeg_candidates(bytes);
  if (candidates.empty()) {
    return {std::nullopt, "No embedded JPEG found"};
  }
  // Longest first; among equal lengths the later start.
  std::stable_sort(candidates.begin(), candidates.end(), [](const JpegSpan &a, const JpegSpan &b) {
    return a.size() != b.size() ? a.size() > b.size() : a.start > b.start;
  });
  // The list is sorted, so when the first is too short all are.
  if (candidates.front().size() < kMinEmbeddedJpegSize) {
    return {std::nullopt, "Embedded JPEG too small"};
  }
  for (std::size_t i = 0; i < candidates.size() && i < kMaxCheckedCandidates; ++i) {
    const JpegSpan &span = candidates[i];
    // With lengths of 90,000, 60,000 and 40,000, the first two can be checked and the loop stops
    // at the third.
    if (span.size() < kMinEmbeddedJpegSize) {
      break;
    }
    const std::string_view jpeg = bytes.substr(span.start, span.size());
    // An empty `check` accepts the longest candidate outright.
    if (!check || check(jpeg)) {
      return {std::string(jpeg), {}};
    }
  }
  return {std::nullopt, "Embedded JPEG is damaged"};
}

BytesResult extract_embedded_jpeg(const std::string &path, const JpegCheck &check) {
  const auto file = read_whole_file(path);
  if (!file) {
    return {std::nullopt, error_text(file.error())};
  }
  return extract_embedded_jpeg_from(file.value(), check);
}
