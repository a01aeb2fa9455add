#include "previews/formats.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Every camera RAW type dcraw develops (the website's raw.ts keeps the same list). GoPro's
// GPR is not among them: dcraw cannot read its VC-5 data and the files hold no preview.
constexpr std::array<std::string_view, 27> kRawExtensions = {
    "arw", "sr2", "srf", "cr2", "cr3", "nef", "nrw", "orf", "rw2",
    "raf", "dng", "pef", "x3f", "3fr", "mef", "mrw", "erf", "crw",
    "kdc", "dcr", "k25", "srw", "mos", "iiq", "fff", "rwl", "raw"};

constexpr std::array<std::string_view, 7> kOtherImageExtensions = {"jpeg", "webp", "heic", "tiff",
                                                                   "jpg",  "png",  "tif"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr std::size_t kLongestExtension = 4;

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
  if (ext.size() > kLongestExtension) {
    return false;
  }
  std::array<char, kLongestExtension> lowered{};
  std::transform(ext.begin(), ext.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return accept(std::string_view(lowered.data(), ext.size()));
}

} // namespace

std::string_view file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return file_name.substr(dot + 1);
}

bool is_raw_ext(std::string_view ext) {
  return matches_lowered(
      ext, [](std::string_view lowered) { return contains(kRawExtensions, lowered); });
}

bool is_image_ext(std::string_view ext) {
  return matches_lowered(ext, [](std::string_view lowered) {
    return contains(kOtherImageExtensions, lowered) || contains(kRawExtensions, lowered);
  });
}

std::string lowered_extension(std::string_view file_name) {
  return to_lower_unicode(to_valid_utf8(file_extension(file_name)));
}
