/*
 * Treats the head as if it were the whole file, so a directory reaching beyond it fails just as
 * one past a file's end would.
 */
#include "codecs/tiff_orientation.hpp"

#include "codecs/tiff_directory.hpp"

#include <cstdint>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;

} // namespace

std::optional<TiffOrientation> tiff_orientation(std::string_view head) {
  const auto tiff = TiffReader::open(reader_of_bytes(head), head.size());
  if (!tiff) {
    return std::nullopt;
  }
  const auto first = tiff->directory(tiff->first_directory());
  if (!first) {
    return std::nullopt;
  }
  for (const TiffEntry &entry : first->entries) {
    if (entry.tag != kOrientationTag) {
      continue;
    }
    // An unusable entry gives an orientation without a value, not nullopt, which would mean that
    // no directory could be read. A usable number is passed on without a range check.
    if (entry.type != tiff_type::kShort || entry.count != 1) {
      return TiffOrientation{};
    }
    const auto values = tiff->numbers(entry, 1);
    return values.empty() ? TiffOrientation{} : TiffOrientation{static_cast<int>(values[0])};
  }
  return TiffOrientation{};
}
