/*
 * Opens the TIFF, reads its first directory and follows that directory's pointer to the EXIF one,
 * then looks the three texts up by tag. The EXIF directory is used when it yields a date text;
 * otherwise the first directory is searched instead. Once the header is accepted, a failure
 * further on gives empty texts rather than nullopt, so callers can tell a TIFF without times from
 * another kind of file.
 */
#include "codecs/tiff_capture_time.hpp"

#include <algorithm>

namespace {

constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kUndefinedType = 7;

// An entry's text: inline when it fits the value field, else at the offset it holds, cut at
// kMaxExifTextBytes. Cameras write these values as ASCII; a few as UNDEFINED bytes.
std::optional<std::string> entry_text(const TiffReader &tiff, const TiffEntry &entry) {
  if ((entry.type != kAsciiType && entry.type != kUndefinedType) || entry.count == 0) {
    return std::nullopt;
  }
  // Both accepted types take one byte per value, so the count is a length in bytes. A count of 3
  // uses the first three bytes of the field and leaves out the padding byte.
  if (entry.count <= 4) {
    return exif_text(std::string_view(entry.value_field).substr(0, entry.count));
  }
  const std::uint64_t at = tiff.u32(entry.value_field, 0);
  const std::uint32_t length = std::min(entry.count, kMaxExifTextBytes);
  if (at >= tiff.file_size()) {
    return std::nullopt;
  }
  // A text that runs past the file's end may come back shorter than asked and is still used.
  const auto bytes = tiff.reader()(at, length);
  if (!bytes) {
    return std::nullopt;
  }
  return exif_text(*bytes);
}

// The first entry wins when a tag is repeated. The pointer looks into `directory` and is valid
// only as long as that object is.
const TiffEntry *find_entry(const TiffDirectory &directory, std::uint16_t tag) {
  const auto found = std::find_if(directory.entries.begin(), directory.entries.end(),
                                  [tag](const TiffEntry &entry) { return entry.tag == tag; });
  return found == directory.entries.end() ? nullptr : &*found;
}

std::optional<std::string> text_of(const TiffReader &tiff, const TiffDirectory &directory,
                                   std::uint16_t tag) {
  const TiffEntry *entry = find_entry(directory, tag);
  return entry != nullptr ? entry_text(tiff, *entry) : std::nullopt;
}

ExifCaptureTexts texts_of(const TiffReader &tiff, const TiffDirectory &directory) {
  return ExifCaptureTexts{text_of(tiff, directory, exif_tag::kDateTimeOriginal),
                          text_of(tiff, directory, exif_tag::kSubSecTimeOriginal),
                          text_of(tiff, directory, exif_tag::kOffsetTimeOriginal)};
}

std::optional<TiffDirectory> exif_directory(const TiffReader &tiff, const TiffDirectory &first) {
  const TiffEntry *pointer = find_entry(first, exif_tag::kExifDirectory);
  if (pointer == nullptr) {
    return std::nullopt;
  }
  const auto offsets = tiff.numbers(*pointer, 1);
  // A pointer back to the first directory counts as none, since the caller searches that directory
  // anyway.
  if (offsets.empty() || offsets[0] == first.offset) {
    return std::nullopt;
  }
  return tiff.directory(offsets[0]);
}

} // namespace

std::optional<ExifCaptureTexts> tiff_capture_texts(const ByteReader &read,
                                                   std::uint64_t file_size) {
  const auto tiff = TiffReader::open(read, file_size);
  if (!tiff) {
    return std::nullopt;
  }
  const auto first = tiff->directory(tiff->first_directory());
  if (!first) {
    return ExifCaptureTexts{};
  }
  if (const auto exif = exif_directory(*tiff, *first)) {
    ExifCaptureTexts texts = texts_of(*tiff, *exif);
    // The three texts come from one directory together, so a fraction or offset found here is
    // dropped when the date is missing rather than joined to the first directory's date.
    if (texts.date_time) {
      return texts;
    }
  }
  return texts_of(*tiff, *first);
}
