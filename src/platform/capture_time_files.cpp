/*
 * Reads capture time texts from a camera file, first with the structure-aware reader and then, if
 * that yields nothing, with Exiv2. Only a failure to open the file is returned as an error here.
 */
#include "platform/capture_time_files.hpp"

#include "codecs/camera_capture_time.hpp"
#include "codecs/tiff_capture_time.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/file_byte_reader.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace {

std::optional<std::string> exiv2_text(const std::map<std::string, ExifValue> &values,
                                      const std::string &name) {
  const auto found = values.find(name);
  // A value of another kind is treated as missing.
  if (found == values.end() || found->second.kind != ExifValue::Kind::text) {
    return std::nullopt;
  }
  return exif_text(found->second.text.substr(0, kMaxExifTextBytes));
}

ExifCaptureTexts exiv2_capture_texts(const std::string &path) {
  // The order is fixed: the indexes below match the fields of ExifCaptureTexts.
  static const std::vector<std::string> kNames = {"DateTimeOriginal", "SubSecTimeOriginal",
                                                  "OffsetTimeOriginal"};
  const auto read = read_exif_values(path, kNames);
  const auto *values = std::get_if<std::map<std::string, ExifValue>>(&read);
  // An Exiv2 failure gives empty texts, not an error.
  if (values == nullptr) {
    return {};
  }
  return ExifCaptureTexts{exiv2_text(*values, kNames[0]), exiv2_text(*values, kNames[1]),
                          exiv2_text(*values, kNames[2])};
}

} // namespace

std::variant<ExifCaptureTexts, std::string> read_capture_texts(const std::string &path) {
  // Stays empty when the structure is not known, which is what leads to Exiv2 below.
  std::optional<ExifCaptureTexts> texts;
  {
    const auto opened = open_regular_file(path);
    if (!opened) {
      return error_text(opened.error());
    }
    texts = camera_capture_texts(file_byte_reader(opened->fd.get()), opened->size);
  }
  if (texts) {
    return *texts;
  }
  return exiv2_capture_texts(path);
}
