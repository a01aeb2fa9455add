/*
 * Reads the head of a camera file, looks for a TIFF orientation in it and reports the outcome as
 * JSON.
 */
#include "commands/metadata/orientation.hpp"

#include "codecs/tiff_orientation.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "text/json_text.hpp"

namespace {

// Camera files keep their first directory in the first few kilobytes.
constexpr std::uint64_t kHeadBytes = 65536;

} // namespace

nlohmann::ordered_json to_json(const OrientationResult &result) {
  nlohmann::ordered_json json;
  json["orientation"] =
      result.orientation ? nlohmann::ordered_json(*result.orientation) : nlohmann::ordered_json();
  json["known"] = result.known;
  json["error"] = optional_text(result.error);
  return json;
}

OrientationResult read_orientation(const std::string &file_path) {
  const auto head = read_file_head(file_path, kHeadBytes);
  if (!head) {
    // Only a failed read sets the error.
    return OrientationResult{std::nullopt, false, error_text(head.error())};
  }
  const auto found = tiff_orientation(head.value());
  // A head that yields no TIFF result is not an error: the default result has known false and no
  // reason, which tells it apart from a failed read.
  if (!found) {
    return OrientationResult{};
  }
  return OrientationResult{found->value, true, std::nullopt};
}
