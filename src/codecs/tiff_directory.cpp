/*
 * Decodes the header once for the byte order and the first directory's offset, and then reads
 * directories and entry values on demand through the stored reader. The walk in directories()
 * feeds on the other two methods: directory() parses the entries at an offset, and numbers() turns
 * a SubIFD entry into further offsets to visit. Bad offsets, counts and short reads end in an
 * empty result, not an exception, so one broken directory does not stop the walk.
 */
#include "codecs/tiff_directory.hpp"

#include <array>
#include <deque>
#include <set>

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint16_t kSubDirectoriesTag = 0x014A;

// Reads from the most significant byte down: the bytes 01 02 give 258 in big-endian order and 513
// in little-endian. The caller must make sure that `width` bytes exist at `at`, as nothing is
// checked here.
std::uint32_t number(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t from = big_endian ? i : width - 1 - i;
    value = (value << 8U) | static_cast<unsigned char>(bytes[at + from]);
  }
  return value;
}

// The byte order a header's first four bytes name; none for other files.
std::optional<bool> big_endian_magic(std::string_view magic) {
  // The lengths are spelled out because some of these magics contain a zero byte, at which a
  // string_view made from the bare literal would stop.
  static constexpr std::array<std::string_view, 4> kLittle{
      std::string_view("II*\0", 4), std::string_view("IIRO", 4), std::string_view("IIRS", 4),
      std::string_view("IIU\0", 4)};
  static constexpr std::array<std::string_view, 2> kBig{std::string_view("MM\0*", 4),
                                                        std::string_view("MMOR", 4)};
  for (std::string_view known : kLittle) {
    if (magic == known) {
      return false;
    }
  }
  for (std::string_view known : kBig) {
    if (magic == known) {
      return true;
    }
  }
  return std::nullopt;
}

} // namespace

ByteReader reader_of_bytes(std::string_view bytes) {
  return [bytes](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
    // An offset equal to the size gives an empty string, not nullopt; beyond it substr would
    // throw.
    if (offset > bytes.size()) {
      return std::nullopt;
    }
    return std::string(bytes.substr(offset, length));
  };
}

std::optional<TiffHeader> tiff_header_of(std::string_view head) {
  if (head.size() < kHeaderBytes) {
    return std::nullopt;
  }
  const auto big_endian = big_endian_magic(head.substr(0, 4));
  if (!big_endian) {
    return std::nullopt;
  }
  return TiffHeader{*big_endian, number(head, 4, 4, *big_endian)};
}

std::optional<TiffReader> TiffReader::open(ByteReader read, std::uint64_t file_size) {
  const auto head = read(0, kHeaderBytes);
  if (!head) {
    return std::nullopt;
  }
  const auto header = tiff_header_of(*head);
  if (!header) {
    return std::nullopt;
  }
  // `read` is moved only here, after the header has been fetched through it.
  return TiffReader(std::move(read), file_size, *header);
}

std::uint32_t TiffReader::u16(std::string_view bytes, std::size_t at) const {
  return number(bytes, at, 2, header_.big_endian);
}

std::uint32_t TiffReader::u32(std::string_view bytes, std::size_t at) const {
  return number(bytes, at, 4, header_.big_endian);
}

std::optional<TiffDirectory> TiffReader::directory(std::uint32_t offset) const {
  if (offset < kHeaderBytes || offset >= file_size_) {
    return std::nullopt;
  }
  const auto count_bytes = read_(offset, 2);
  if (!count_bytes || count_bytes->size() < 2) {
    return std::nullopt;
  }
  const std::size_t count = u16(*count_bytes, 0);
  if (count == 0 || count > kMaxEntries) {
    return std::nullopt;
  }
  // Three entries ask for 3 * 12 + 4 = 40 bytes after the count. 36 are enough to go on, as the
  // trailing next offset may be cut off by the file's end.
  const auto body = read_(std::uint64_t{offset} + 2, count * kEntryBytes + 4);
  if (!body || body->size() < count * kEntryBytes) {
    return std::nullopt;
  }
  TiffDirectory directory;
  directory.offset = offset;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = std::string_view(*body).substr(i * kEntryBytes, kEntryBytes);
    directory.entries.push_back({static_cast<std::uint16_t>(u16(entry, 0)),
                                 static_cast<std::uint16_t>(u16(entry, 2)), u32(entry, 4),
                                 std::string(entry.substr(8, 4))});
  }
  if (body->size() >= count * kEntryBytes + 4) {
    directory.next = u32(*body, count * kEntryBytes);
  }
  return directory;
}

std::vector<std::uint32_t> TiffReader::numbers(const TiffEntry &entry, std::uint32_t limit) const {
  const bool numeric = entry.type == tiff_type::kShort || entry.type == tiff_type::kLong ||
                       entry.type == tiff_type::kDirectory;
  // Testing the count against `limit` first bounds both the read and the reserve below, whatever
  // count the entry claims.
  if (!numeric || entry.count == 0 || entry.count > limit || entry.value_field.size() != 4) {
    return {};
  }
  const std::size_t width = entry.type == tiff_type::kShort ? 2 : 4;
  const std::uint64_t size = std::uint64_t{entry.count} * width;
  std::string held;
  std::string_view values = entry.value_field;
  // Two SHORTs fill the four-byte field exactly and are read in place; three need 6 bytes, so the
  // field is then an offset.
  if (size > 4) {
    const std::uint64_t at = u32(entry.value_field, 0);
    // The size is compared first so that file_size_ - size cannot wrap.
    if (size > file_size_ || at > file_size_ - size) {
      return {};
    }
    auto pointed = read_(at, static_cast<std::size_t>(size));
    if (!pointed || pointed->size() < size) {
      return {};
    }
    // `held` owns the bytes that `values` looks at, so it is declared outside this block to
    // outlive it.
    held = std::move(*pointed);
    values = held;
  }
  std::vector<std::uint32_t> out;
  out.reserve(entry.count);
  for (std::size_t i = 0; i < entry.count; ++i) {
    out.push_back(width == 2 ? u16(values, i * 2) : u32(values, i * 4));
  }
  return out;
}

std::vector<TiffDirectory> TiffReader::directories() const {
  std::vector<TiffDirectory> found;
  std::deque<std::uint32_t> waiting{header_.first_directory};
  std::set<std::uint32_t> seen;
  // The limit counts distinct offsets tried, readable or not, which ends the walk even when a
  // file's directories form a loop.
  while (!waiting.empty() && seen.size() < kMaxDirectories) {
    const std::uint32_t offset = waiting.front();
    waiting.pop_front();
    // The range tests come before the insert, so offsets outside the file do not use up the limit.
    if (offset < kHeaderBytes || offset >= file_size_ || !seen.insert(offset).second) {
      continue;
    }
    auto directory = this->directory(offset);
    if (!directory) {
      continue;
    }
    for (const TiffEntry &entry : directory->entries) {
      // SubIFDs are queued ahead of the next directory in the chain, which sets the order of the
      // result.
      if (entry.tag == kSubDirectoriesTag) {
        for (const std::uint32_t child : numbers(entry, kMaxSubDirectories)) {
          waiting.push_back(child);
        }
      }
    }
    if (directory->next != 0) {
      waiting.push_back(directory->next);
    }
    // The directory is moved away last, after its entries and next offset have been used.
    found.push_back(std::move(*directory));
  }
  return found;
}
