/*
 * Decides from a file name's extension whether it is a photo or a camera RAW file. The extension
 * is cut at the last dot, lower-cased and looked up in the photo format table. Both tests share
 * one lower-casing helper and differ only in what they ask of the format found.
 */
#include "previews/extensions.hpp"

#include "formats/photo_formats.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>

namespace {

// Lower-cases `ext` and hands it to `accept`; ASCII extensions take a path without allocation.
bool matches_lowered(std::string_view ext, auto &&accept) {
  if (ext.empty()) {
    return false;
  }
  const bool ascii = std::all_of(ext.begin(), ext.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80U; });
  if (!ascii) {
    return accept(std::string_view(to_lower_unicode(to_valid_utf8(ext))));
  }
  // This bound keeps the transform below inside the fixed array.
  if (ext.size() > kLongestPhotoExtension) {
    return false;
  }
  std::array<char, kLongestPhotoExtension> lowered{};
  std::transform(ext.begin(), ext.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return accept(std::string_view(lowered.data(), ext.size()));
}

} // namespace

std::string_view file_extension(std::string_view file_name) {
  // "a.b.NEF" gives "NEF", while ".nef" gives nothing because its only dot comes first.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return file_name.substr(dot + 1);
}

bool is_raw_ext(std::string_view ext) {
  return matches_lowered(ext, [](std::string_view lowered) {
    const PhotoFormat *format = photo_format_of(lowered);
    return format != nullptr && format->kind == PhotoKind::raw;
  });
}

bool is_image_ext(std::string_view ext) {
  return matches_lowered(
      ext, [](std::string_view lowered) { return photo_format_of(lowered) != nullptr; });
}

std::string lowered_extension(std::string_view file_name) {
  return to_lower_unicode(to_valid_utf8(file_extension(file_name)));
}
