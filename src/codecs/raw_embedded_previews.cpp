#include "codecs/raw_embedded_previews.hpp"

#include "formats/photo_formats.hpp"

#include <algorithm>
#include <vector>

namespace {

// How many large candidates are decoded before the file is given up as damaged.
constexpr std::size_t kMaxCheckedCandidates = 4;

// How much of a candidate is read to learn its kind and size from its frame header.
constexpr std::size_t kFrameHeadBytes = std::size_t{64} * 1024;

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
  if (candidates.front().size() < kMinEmbeddedJpegSize) {
    return {std::nullopt, "Embedded JPEG too small"};
  }
  for (std::size_t i = 0; i < candidates.size() && i < kMaxCheckedCandidates; ++i) {
    const JpegSpan &span = candidates[i];
    if (span.size() < kMinEmbeddedJpegSize) {
      break;
    }
    const std::string_view jpeg = bytes.substr(span.start, span.size());
    if (!check || check(jpeg)) {
      return {std::string(jpeg), {}};
    }
  }
  return {std::nullopt, "Embedded JPEG is damaged"};
}

bool previews_only_in_directories(std::string_view lowered_ext) {
  const PhotoFormat *format = photo_format_of(lowered_ext);
  return format != nullptr && format->camera_preview == CameraPreviewPlace::directories_only;
}

// Only the directories, the heads of the JPEGs they name and the chosen preview are read.
std::optional<std::string> preview_from_tiff_directories(const ByteReader &read,
                                                         std::uint64_t file_size,
                                                         const JpegCheck &check) {
  struct Candidate {
    JpegSpan span;
    std::uint64_t pixels = 0;
  };
  std::vector<Candidate> candidates;
  for (const TiffJpeg &picture : tiff_jpeg_pictures(read, file_size)) {
    const JpegSpan &span = picture.span;
    const bool stated = picture.stated_width > 0;
    // A picture whose directory states its size is a preview whatever its bytes (a DNG's
    // 600-pixel preview takes 5 KB); one that states none must be large enough to be one.
    if (!stated && span.size() < kMinEmbeddedJpegSize) {
      continue;
    }
    const auto head = read(span.start, std::min(span.size(), kFrameHeadBytes));
    const auto frame = head ? jpeg_frame_of(*head) : std::nullopt;
    if (!frame || !is_displayable_frame(*frame)) {
      continue;
    }
    if (stated &&
        (frame->width != picture.stated_width || frame->height != picture.stated_height)) {
      continue; // not the picture its directory describes
    }
    candidates.push_back({span, static_cast<std::uint64_t>(frame->width) * frame->height});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate &a, const Candidate &b) { return a.pixels > b.pixels; });
  for (std::size_t i = 0; i < candidates.size() && i < kMaxCheckedCandidates; ++i) {
    auto jpeg = read(candidates[i].span.start, candidates[i].span.size());
    if (jpeg && jpeg->size() == candidates[i].span.size() && check(*jpeg)) {
      return jpeg;
    }
  }
  return std::nullopt;
}
