#include "commands/embedded_jpeg.hpp"

#include "jpeg/tiff_previews.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <span>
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

BytesResult extract_embedded_jpeg(const std::string &path, const JpegCheck &check) {
  const auto file = read_whole_file(path);
  if (!file) {
    return {std::nullopt, error_text(file.error())};
  }
  return extract_embedded_jpeg_from(file.value(), check);
}

bool previews_only_in_directories(std::string_view lowered_ext) {
  return lowered_ext == "dng";
}

// The camera's preview as the file's image directories point at it: the displayable JPEG
// with the most pixels that `check` accepts. Only its directories, the heads of the JPEGs
// they name and the chosen preview are read. Empty when the file is not such a TIFF or none
// of its pictures passes (the caller then scans the whole file).
std::optional<std::string> preview_from_tiff_directories(const std::string &path,
                                                         const JpegCheck &check) {
  const auto opened = open_regular_file(path);
  if (!opened) {
    return std::nullopt;
  }
  const int fd = opened->fd.get();
  const ByteReader read = [fd](std::uint64_t offset,
                               std::size_t length) -> std::optional<std::string> {
    std::string bytes(length, '\0');
    const auto got = read_at(fd, offset, std::span<char>(bytes.data(), bytes.size()));
    if (!got) {
      return std::nullopt;
    }
    bytes.resize(*got);
    return bytes;
  };
  struct Candidate {
    JpegSpan span;
    std::uint64_t pixels = 0;
  };
  std::vector<Candidate> candidates;
  for (const TiffJpeg &picture : tiff_jpeg_pictures(read, opened->size)) {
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
