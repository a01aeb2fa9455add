#include "jpeg/tiff_orientation.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntryBytes = 12;

std::uint32_t number(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t from = big_endian ? i : width - 1 - i;
    value = (value << 8) | static_cast<unsigned char>(bytes[at + from]);
  }
  return value;
}

// The byte order of a TIFF header: the standard one (42) and the variants of Olympus ("RO",
// "RS") and Panasonic (0x55) raw files, whose directories are laid out the same way.
std::optional<bool> big_endian_header(std::string_view head) {
  static constexpr std::array<std::string_view, 4> little{
      std::string_view("II*\0", 4), std::string_view("IIRO", 4), std::string_view("IIRS", 4),
      std::string_view("IIU\0", 4)};
  static constexpr std::array<std::string_view, 2> big{std::string_view("MM\0*", 4),
                                                       std::string_view("MMOR", 4)};
  const std::string_view magic = head.substr(0, 4);
  for (std::string_view known : little) {
    if (magic == known) {
      return false;
    }
  }
  for (std::string_view known : big) {
    if (magic == known) {
      return true;
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<TiffOrientation> tiff_orientation(std::string_view head) {
  if (head.size() < 8) {
    return std::nullopt;
  }
  const auto big_endian = big_endian_header(head);
  if (!big_endian) {
    return std::nullopt;
  }
  const std::size_t directory = number(head, 4, 4, *big_endian);
  if (directory < 8 || directory > head.size() - 2) {
    return std::nullopt;
  }
  const std::size_t count = number(head, directory, 2, *big_endian);
  const std::size_t entries = directory + 2;
  if (count == 0 || count > (head.size() - entries) / kEntryBytes) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = entries + i * kEntryBytes;
    if (number(head, entry, 2, *big_endian) != kOrientationTag) {
      continue;
    }
    if (number(head, entry + 2, 2, *big_endian) != kTypeShort ||
        number(head, entry + 4, 4, *big_endian) != 1) {
      return TiffOrientation{};
    }
    return TiffOrientation{static_cast<int>(number(head, entry + 8, 2, *big_endian))};
  }
  return TiffOrientation{};
}
