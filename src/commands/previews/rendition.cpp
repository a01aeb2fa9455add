/*
 * Converts a base64 picture to a JPEG rendition in memory, stopping with its own error text at bad
 * base64, empty data or an unreadable picture.
 */
#include "commands/previews/rendition.hpp"

#include "platform/image_converter.hpp"
#include "text/base64.hpp"

#include <variant>

DecodeResult jpeg_rendition_bytes(const std::string &filename, const std::string &data_base64) {
  DecodeResult result;
  result.filename = filename;
  // Set first so that each early return is already labelled; only success replaces it.
  result.source = "error";
  auto decoded = base64_decode(data_base64);
  if (auto *error = std::get_if<Base64Error>(&decoded)) {
    result.error = error->text();
    return result;
  }
  const auto &bytes = std::get<std::string>(decoded);
  if (bytes.empty()) {
    result.error = "The file is empty";
    return result;
  }
  auto jpeg = jpeg_rendition_of_bytes(bytes);
  if (!jpeg) {
    result.error = "This picture cannot be read";
    return result;
  }
  result.jpeg = base64_encode(*jpeg);
  result.source = "rendition";
  return result;
}
