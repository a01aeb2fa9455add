#include "jpeg/tiff_previews.hpp"

#include <algorithm>
#include <set>

namespace {

constexpr std::size_t kMaxDirectories = 64;
constexpr std::uint32_t kMaxEntries = 1000;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint32_t kMaxSubDirectories = 16;

namespace tag {
constexpr std::uint16_t kImageWidth = 0x0100;
constexpr std::uint16_t kImageLength = 0x0101;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPhotometric = 0x0106;
constexpr std::uint16_t kStripOffsets = 0x0111;
constexpr std::uint16_t kStripByteCounts = 0x0117;
constexpr std::uint16_t kSubDirectories = 0x014A;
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

constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeDirectory = 13;

// Reads numbers in the file's byte order.
class Numbers {
public:
  explicit Numbers(bool big_endian) : big_endian_(big_endian) {}

  std::uint32_t u16(std::string_view bytes, std::size_t at) const { return number(bytes, at, 2); }
  std::uint32_t u32(std::string_view bytes, std::size_t at) const { return number(bytes, at, 4); }

private:
  std::uint32_t number(std::string_view bytes, std::size_t at, int width) const {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      const int from = big_endian_ ? i : width - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(from)]);
    }
    return value;
  }
  bool big_endian_;
};

// One directory entry's values as unsigned numbers (SHORT, LONG or IFD), read from the entry
// itself or from where it points; empty for other types or unreadable values.
std::vector<std::uint32_t> entry_values(const ByteReader &read, const Numbers &numbers,
                                        std::string_view entry, std::uint32_t limit) {
  const std::uint32_t type = numbers.u16(entry, 2);
  const std::uint32_t count = numbers.u32(entry, 4);
  if ((type != kTypeShort && type != kTypeLong && type != kTypeDirectory) || count == 0 ||
      count > limit) {
    return {};
  }
  const std::size_t width = type == kTypeShort ? 2 : 4;
  std::string held;
  std::string_view values = entry.substr(8, 4);
  if (count * width > 4) {
    auto pointed = read(numbers.u32(entry, 8), count * width);
    if (!pointed || pointed->size() < count * width) {
      return {};
    }
    held = std::move(*pointed);
    values = held;
  }
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(width == 2 ? numbers.u16(values, i * 2) : numbers.u32(values, i * 4));
  }
  return out;
}

struct Directory {
  std::vector<TiffJpeg> pictures;
  std::vector<std::uint32_t> children; // SubIFDs, then the next IFD
};

// The span of `length` bytes at `offset` when it lies in the file and opens a JPEG.
std::optional<JpegSpan> jpeg_span_at(const ByteReader &read, std::uint64_t file_size,
                                     std::uint64_t offset, std::uint64_t length) {
  if (length < 4 || offset >= file_size || length > file_size - offset) {
    return std::nullopt;
  }
  const auto head = read(offset, 3);
  if (!head || *head != std::string_view("\xFF\xD8\xFF", 3)) {
    return std::nullopt;
  }
  return JpegSpan{static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + length)};
}

std::optional<Directory> read_directory(const ByteReader &read, const Numbers &numbers,
                                        std::uint64_t file_size, std::uint32_t offset) {
  const auto count_bytes = read(offset, 2);
  if (!count_bytes || count_bytes->size() < 2) {
    return std::nullopt;
  }
  const std::size_t count = numbers.u16(*count_bytes, 0);
  if (count == 0 || count > kMaxEntries) {
    return std::nullopt;
  }
  const auto body = read(offset + 2, count * kEntryBytes + 4);
  if (!body || body->size() < count * kEntryBytes) {
    return std::nullopt;
  }
  Directory directory;
  std::optional<std::uint32_t> jpeg_offset, jpeg_length, compression, photometric;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> strip_offsets, strip_lengths;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = std::string_view(*body).substr(i * kEntryBytes, kEntryBytes);
    const auto values = [&](std::uint32_t limit) {
      return entry_values(read, numbers, entry, limit);
    };
    switch (numbers.u16(entry, 0)) {
    case tag::kImageWidth:
      if (auto v = values(1); !v.empty())
        width = v[0];
      break;
    case tag::kImageLength:
      if (auto v = values(1); !v.empty())
        height = v[0];
      break;
    case tag::kCompression:
      if (auto v = values(1); !v.empty())
        compression = v[0];
      break;
    case tag::kPhotometric:
      if (auto v = values(1); !v.empty())
        photometric = v[0];
      break;
    case tag::kJpegOffset:
      if (auto v = values(1); !v.empty())
        jpeg_offset = v[0];
      break;
    case tag::kJpegLength:
      if (auto v = values(1); !v.empty())
        jpeg_length = v[0];
      break;
    case tag::kStripOffsets:
      strip_offsets = values(1);
      break;
    case tag::kStripByteCounts:
      strip_lengths = values(1);
      break;
    case tag::kSubDirectories:
      for (std::uint32_t child : values(kMaxSubDirectories)) {
        directory.children.push_back(child);
      }
      break;
    default:
      break;
    }
  }
  const bool jpeg_picture = (!compression || *compression == kOldJpeg || *compression == kJpeg) &&
                            (!photometric || *photometric == kBlackIsZero || *photometric == kRgb ||
                             *photometric == kYCbCr);
  const bool stated = width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
  const auto add = [&](std::uint64_t offset, std::uint64_t length) {
    if (auto span = jpeg_span_at(read, file_size, offset, length)) {
      directory.pictures.push_back(
          {*span, stated ? static_cast<int>(width) : 0, stated ? static_cast<int>(height) : 0});
    }
  };
  if (jpeg_picture && jpeg_offset && jpeg_length) {
    add(*jpeg_offset, *jpeg_length);
  }
  if (jpeg_picture && strip_offsets.size() == 1 && strip_lengths.size() == 1) {
    add(strip_offsets[0], strip_lengths[0]);
  }
  if (body->size() >= count * kEntryBytes + 4) {
    if (const std::uint32_t next = numbers.u32(*body, count * kEntryBytes); next != 0) {
      directory.children.push_back(next);
    }
  }
  return directory;
}

} // namespace

std::vector<TiffJpeg> tiff_jpeg_pictures(const ByteReader &read, std::uint64_t file_size) {
  const auto header = read(0, 8);
  if (!header || header->size() < 8) {
    return {};
  }
  const std::string_view head(*header);
  const bool big_endian = head.substr(0, 4) == std::string_view("MM\0*", 4);
  if (!big_endian && head.substr(0, 4) != std::string_view("II*\0", 4)) {
    return {};
  }
  const Numbers numbers(big_endian);
  std::vector<TiffJpeg> pictures;
  std::vector<std::uint32_t> waiting{numbers.u32(head, 4)};
  std::set<std::uint32_t> seen;
  while (!waiting.empty() && seen.size() < kMaxDirectories) {
    const std::uint32_t offset = waiting.front();
    waiting.erase(waiting.begin());
    if (offset < 8 || offset >= file_size || !seen.insert(offset).second) {
      continue;
    }
    const auto directory = read_directory(read, numbers, file_size, offset);
    if (!directory) {
      continue;
    }
    for (const TiffJpeg &picture : directory->pictures) {
      const auto same_span = [&](const TiffJpeg &held) { return held.span == picture.span; };
      if (std::none_of(pictures.begin(), pictures.end(), same_span)) {
        pictures.push_back(picture);
      }
    }
    waiting.insert(waiting.end(), directory->children.begin(), directory->children.end());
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

std::optional<JpegFrame> jpeg_frame_of(std::string_view head) {
  if (head.size() < 4 || static_cast<unsigned char>(head[0]) != jpeg_marker::kPrefix ||
      static_cast<unsigned char>(head[1]) != jpeg_marker::kStartOfImage) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at + 4 <= head.size()) {
    if (static_cast<unsigned char>(head[at]) != jpeg_marker::kPrefix) {
      return std::nullopt;
    }
    const auto marker = static_cast<unsigned char>(head[at + 1]);
    if (marker == jpeg_marker::kPrefix) { // fill bytes before a marker
      ++at;
      continue;
    }
    const std::size_t length =
        (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    const bool frame = marker >= jpeg_marker::kFirstFrame && marker <= jpeg_marker::kLastFrame &&
                       marker != jpeg_marker::kHuffmanTable && marker != jpeg_marker::kExtension &&
                       marker != jpeg_marker::kArithmeticTable;
    if (frame) {
      if (length < 8 || at + 2 + 7 > head.size()) {
        return std::nullopt;
      }
      const std::string_view body = head.substr(at + 4);
      const int height =
          (static_cast<unsigned char>(body[1]) << 8) | static_cast<unsigned char>(body[2]);
      const int width =
          (static_cast<unsigned char>(body[3]) << 8) | static_cast<unsigned char>(body[4]);
      return JpegFrame{marker, width, height};
    }
    if (marker == jpeg_marker::kStartOfScan || marker == jpeg_marker::kEndOfImage || length < 2) {
      return std::nullopt;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

bool is_displayable_frame(const JpegFrame &frame) {
  return (frame.marker == 0xC0 || frame.marker == 0xC1 || frame.marker == 0xC2) &&
         frame.width > 0 && frame.height > 0;
}
