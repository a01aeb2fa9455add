#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The image directories (IFDs) of a TIFF-structured camera file (NEF, CR2, ARW, DNG, PEF, ORF,
// RW2 ...), read through a reader of the file's bytes so that only the directories are read,
// never the whole file. Every offset and count comes from an untrusted file: each is checked
// against the file's size before anything is read or allocated. Plain byte logic; the caller
// reads the file.

// Reads up to `length` bytes at `offset` of the file (fewer at its end); empty when it cannot.
using ByteReader =
    std::function<std::optional<std::string>(std::uint64_t offset, std::size_t length)>;

// A reader of `bytes`, which must outlive it.
ByteReader reader_of_bytes(std::string_view bytes);

// The headers read: the standard ones ("II*\0", "MM\0*") and the variants of Olympus ("IIRO",
// "IIRS", "MMOR") and Panasonic ("IIU\0") raw files, whose directories are laid out the same
// way. BigTIFF (43) is not read.
struct TiffHeader {
  bool big_endian = false;
  std::uint32_t first_directory = 0;
};
std::optional<TiffHeader> tiff_header_of(std::string_view head);

// One 12-byte directory entry as stored: the value field holds the values when they fit in
// four bytes, else their offset.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::string value_field; // 4 bytes
};

struct TiffDirectory {
  std::uint32_t offset = 0;
  std::vector<TiffEntry> entries;
  std::uint32_t next = 0; // the next directory in the chain; 0 for none
};

namespace tiff_type {
inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;
inline constexpr std::uint16_t kDirectory = 13;
} // namespace tiff_type

class TiffReader {
public:
  // The directories a file holds at most, and the entries a directory holds at most.
  static constexpr std::size_t kMaxDirectories = 64;
  static constexpr std::uint32_t kMaxEntries = 1000;
  // The SubIFDs a directory may name.
  static constexpr std::uint32_t kMaxSubDirectories = 16;

  // The file that `read` serves, of `file_size` bytes; none when it does not open with a header
  // this reader takes.
  static std::optional<TiffReader> open(ByteReader read, std::uint64_t file_size);

  bool big_endian() const { return header_.big_endian; }
  std::uint32_t first_directory() const { return header_.first_directory; }
  const ByteReader &reader() const { return read_; }
  std::uint64_t file_size() const { return file_size_; }

  // The directory at `offset`; none when the offset lies in the header or past the file's end,
  // when it holds no entries or more than kMaxEntries, or when its entries are cut short (the
  // next offset alone may be missing: then there is none).
  std::optional<TiffDirectory> directory(std::uint32_t offset) const;

  // An entry's values as unsigned numbers (SHORT, LONG or IFD), read from the entry itself or
  // from where it points; empty for other types, for none or more than `limit` values, and for
  // values that do not lie in the file.
  std::vector<std::uint32_t> numbers(const TiffEntry &entry, std::uint32_t limit) const;

  // IFD0, the directories chained after it and their SubIFDs, breadth first: each offset is
  // visited once (so a directory pointing back is not read again) and kMaxDirectories offsets
  // at most. Offsets that hold no readable directory are passed over.
  std::vector<TiffDirectory> directories() const;

  // A number in the file's byte order: 2 or 4 bytes at `at` of `bytes`.
  std::uint32_t u16(std::string_view bytes, std::size_t at) const;
  std::uint32_t u32(std::string_view bytes, std::size_t at) const;

private:
  TiffReader(ByteReader read, std::uint64_t file_size, TiffHeader header)
      : read_(std::move(read)), file_size_(file_size), header_(header) {}

  ByteReader read_;
  std::uint64_t file_size_ = 0;
  TiffHeader header_;
};
