/*
 * Assembles TIFF bytes in one growing string, where an offset is simply the string's length at the
 * time of writing. directory() returns where it put a directory, and the caller passes that offset
 * to first(), to another entry or to set32() to link it. Links to directories built later
 * therefore have to be patched in afterwards.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A little-endian or big-endian TIFF put together entry by entry.
class TiffBuilder {
public:
  explicit TiffBuilder(bool big_endian) : big_(big_endian) {
    // The explicit length is needed because the magic contains a zero byte, which would otherwise
    // end the string early.
    bytes_ = big_ ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    put32(0); // IFD0's offset, set by directory()
  }

  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
  };

  // Appends a directory and returns its offset.
  std::uint32_t directory(const std::vector<Entry> &entries, std::uint32_t next = 0) {
    // Values too long for an entry go first, so that their offsets are known.
    std::vector<std::uint32_t> outside;
    for (const Entry &e : entries) {
      const std::size_t width = e.type == 3 ? 2 : 4;
      // Three SHORTs (6 bytes) go outside, two (4 bytes) stay in the entry. Zero can mean "in the
      // entry" because the 8-byte header keeps real offsets above it. The offset must be taken
      // before the values are written.
      outside.push_back(e.values.size() * width > 4 ? offset() : 0);
      if (e.values.size() * width > 4) {
        for (auto v : e.values)
          width == 2 ? put16(v) : put32(v);
      }
    }
    const auto at = offset();
    put16(static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry &e = entries[i];
      put16(e.tag);
      put16(e.type);
      put32(static_cast<std::uint32_t>(e.values.size()));
      if (outside[i] != 0) {
        put32(outside[i]);
      } else if (e.type == 3) {
        // SHORTs fill the 4-byte field from its start in either byte order, with zero after a
        // single one. An entry needs at least one value, since values[0] is read unchecked.
        put16(e.values[0]);
        put16(e.values.size() > 1 ? e.values[1] : 0);
      } else {
        put32(e.values[0]);
      }
    }
    put32(next);
    return at;
  }

  // Makes the directory at `offset` IFD0.
  void first(std::uint32_t offset) { set32(4, offset); }

  std::uint32_t append(const std::string &data) {
    const auto at = offset();
    bytes_ += data;
    return at;
  }
  void set32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      // For 0x01020304 this writes 01 02 03 04 in big-endian order and 04 03 02 01 in
      // little-endian. The four bytes must already exist.
      bytes_[at + static_cast<std::size_t>(i)] =
          static_cast<char>(big_ ? v >> (24 - 8 * i) : v >> (8 * i));
    }
  }
  const std::string &bytes() const { return bytes_; }

private:
  std::uint32_t offset() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void put16(std::uint32_t v) {
    bytes_ += big_ ? std::string{static_cast<char>(v >> 8), static_cast<char>(v)}
                   : std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  }
  void put32(std::uint32_t v) {
    bytes_.append(4, '\0');
    set32(bytes_.size() - 4, v);
  }
  bool big_;
  std::string bytes_;
};
