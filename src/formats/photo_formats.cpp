/*
 * Looks up photo formats in the constant table; returned pointers refer to its rows, so callers
 * must not free them.
 */
#include "formats/photo_formats.hpp"

std::span<const PhotoFormat> photo_formats() {
  return kPhotoFormatTable;
}

const PhotoFormat *photo_format_of(std::string_view lowered_ext) {
  const auto *found = std::find_if(
      kPhotoFormatTable.begin(), kPhotoFormatTable.end(),
      [lowered_ext](const PhotoFormat &format) { return format.extension == lowered_ext; });
  return found == kPhotoFormatTable.end() ? nullptr : found;
}
