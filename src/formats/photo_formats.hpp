#pragma once

#include "formats/format_table.hpp"
#include "formats/photo_format.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

// Every row of the table.
std::span<const PhotoFormat> photo_formats();

// The row of a lower-cased extension without its dot; null when no photo format has it.
const PhotoFormat *photo_format_of(std::string_view lowered_ext);

// The longest extension of the table, in bytes: no longer one needs looking up.
inline constexpr std::size_t kLongestPhotoExtension = [] {
  std::size_t longest = 0;
  for (const PhotoFormat &format : kPhotoFormatTable) {
    longest = std::max(longest, format.extension.size());
  }
  return longest;
}();
