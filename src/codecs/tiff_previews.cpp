/*
 * Walks the directories of a TIFF and turns each into at most two JPEG spans, one from the JPEG
 * offset and length tags and one from a single strip. A directory is judged by its compression and
 * photometric tags before any picture bytes are touched, and a span is kept only when it lies in
 * the file and starts like a JPEG. Results are gathered in walk order without repeated spans. The
 * streams are not decoded or measured here, so the sizes reported are the directory's own claims.
 */
#include "codecs/tiff_previews.hpp"

#include <algorithm>

namespace {

namespace tag {
constexpr std::uint16_t kImageWidth = 0x0100;
constexpr std::uint16_t kImageLength = 0x0101;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPhotometric = 0x0106;
constexpr std::uint16_t kStripOffsets = 0x0111;
constexpr std::uint16_t kStripByteCounts = 0x0117;
constexpr std::uint16_t kJpegOffset = 0x0201;
constexpr std::uint16_t kJpegLength = 0x0202;
} // namespace tag

// The compressions of a JPEG picture: old-style (6) and new-style (7) JPEG.
constexpr std::uint32_t kOldJpeg = 6;
constexpr std::uint32_t kJpeg = 7;
// The photometric interpretations of a picture: grey, RGB, YCbCr.
constexpr std::uint32_t kBlackIsZero = 1;
constexpr std::uint32_t kRgb = 2;
constexpr std::uint32_t kYCbCr = 6;

// The span of `length` bytes at `offset` when it lies in the file and opens a JPEG.
std::optional<JpegSpan> jpeg_span_at(const ByteReader &read, std::uint64_t file_size,
                                     std::uint64_t offset, std::uint64_t length) {
  // The offset is tested before it is subtracted, so the difference cannot wrap; a span ending
  // exactly at the file's end passes.
  if (length < 4 || offset >= file_size || length > file_size - offset) {
    return std::nullopt;
  }
  const auto head = read(offset, 3);
  if (!head || *head != std::string_view("\xFF\xD8\xFF", 3)) {
    return std::nullopt;
  }
  // The second member is the end, one past the last byte, not the length.
  return JpegSpan{static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + length)};
}

// The JPEG pictures `directory` holds, when its image is a JPEG picture.
std::vector<TiffJpeg> pictures_of(const TiffReader &tiff, const TiffDirectory &directory) {
  std::optional<std::uint32_t> jpeg_offset, jpeg_length, compression, photometric;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> strip_offsets, strip_lengths;
  // Takes an entry's single value, when it has one.
  const auto one = [&tiff](const TiffEntry &entry, auto &into) {
    // `into` may be an optional or a plain number. It keeps its former content when the entry has
    // no single readable value, so an unreadable tag counts as an absent one.
    if (const auto values = tiff.numbers(entry, 1); !values.empty()) {
      into = values[0];
    }
  };
  for (const TiffEntry &entry : directory.entries) {
    switch (entry.tag) {
    case tag::kImageWidth:
      one(entry, width);
      break;
    case tag::kImageLength:
      one(entry, height);
      break;
    case tag::kCompression:
      one(entry, compression);
      break;
    case tag::kPhotometric:
      one(entry, photometric);
      break;
    case tag::kJpegOffset:
      one(entry, jpeg_offset);
      break;
    case tag::kJpegLength:
      one(entry, jpeg_length);
      break;
    case tag::kStripOffsets:
      // With a limit of 1, an image split into several strips gives an empty list and is passed
      // over below, since one strip would hold only part of it.
      strip_offsets = tiff.numbers(entry, 1);
      break;
    case tag::kStripByteCounts:
      strip_lengths = tiff.numbers(entry, 1);
      break;
    default:
      break;
    }
  }
  // A missing tag does not rule a directory out; only a stated value outside the accepted ones
  // does. Compression 7 with photometric 2 passes, while compression 7 with any photometric other
  // than 1, 2 or 6 is refused.
  const bool jpeg_picture = (!compression || *compression == kOldJpeg || *compression == kJpeg) &&
                            (!photometric || *photometric == kBlackIsZero || *photometric == kRgb ||
                             *photometric == kYCbCr);
  if (!jpeg_picture) {
    return {};
  }
  // A JPEG frame header stores each side in 16 bits, so a larger number cannot be a JPEG's size.
  // Width and height stand or fall together: 70000 by 400 is reported as 0 and 0.
  const bool stated = width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
  std::vector<TiffJpeg> pictures;
  const auto add = [&](std::uint64_t offset, std::uint64_t length) {
    if (auto span = jpeg_span_at(tiff.reader(), tiff.file_size(), offset, length)) {
      pictures.push_back(
          {*span, stated ? static_cast<int>(width) : 0, stated ? static_cast<int>(height) : 0});
    }
  };
  // Both ways of pointing at a picture are tried, and a directory using both for one stream adds
  // it twice; the caller drops the repeat.
  if (jpeg_offset && jpeg_length) {
    add(*jpeg_offset, *jpeg_length);
  }
  if (strip_offsets.size() == 1 && strip_lengths.size() == 1) {
    add(strip_offsets[0], strip_lengths[0]);
  }
  return pictures;
}
} // namespace

std::vector<TiffJpeg> tiff_jpeg_pictures(const ByteReader &read, std::uint64_t file_size) {
  const auto tiff = TiffReader::open(read, file_size);
  if (!tiff) {
    return {};
  }
  std::vector<TiffJpeg> pictures;
  for (const TiffDirectory &directory : tiff->directories()) {
    for (const TiffJpeg &picture : pictures_of(*tiff, directory)) {
      // Only the spans are compared, so when two directories name the same stream, the size stated
      // by the one found first is kept.
      const auto same_span = [&](const TiffJpeg &held) { return held.span == picture.span; };
      if (std::none_of(pictures.begin(), pictures.end(), same_span)) {
        pictures.push_back(picture);
      }
    }
  }
  return pictures;
}

std::vector<JpegSpan> tiff_jpeg_spans(const ByteReader &read, std::uint64_t file_size) {
  std::vector<JpegSpan> spans;
  for (const TiffJpeg &picture : tiff_jpeg_pictures(read, file_size)) {
    spans.push_back(picture.span);
  }
  return spans;
}
