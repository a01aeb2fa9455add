/*
 * Turns the EXIF values of one camera file into display text, and the outcome into JSON.
 * read_camera_metadata asks the Exiv2 reader for the names in inspector_tag_names, passes each
 * value it finds through describe_tag and gathers the texts in the order of that list. An empty
 * text is the signal, from the formatting helpers upward, that a value has no usable form, and
 * such a tag is left out. A failed read carries its reason in place of the tags.
 */
#include "commands/metadata/camera_metadata.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

using json = nlohmann::ordered_json;

// The shortest decimal text that reads back as the same double (as JavaScript writes numbers).
std::string shortest(double value) {
  if (value == 0) {
    return "0"; // also for -0, as JavaScript's String(-0)
  }
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// `value` with one decimal, halves away from zero.
std::string one_decimal(double value) {
  // Rounding comes before formatting because to_chars alone would settle an exact tie to the even
  // digit: 1.25 becomes 12.5, then 13, then "1.3", where formatting it directly gives "1.2".
  const double rounded = std::round(value * 10) / 10;
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Only the first pair counts. Another kind, an empty list or a zero denominator gives none, which
// the callers turn into an empty text.
std::optional<double> first_ratio(const ExifValue &value) {
  if (value.kind != ExifValue::Kind::rationals || value.rationals.empty() ||
      value.rationals.front().second == 0) {
    return std::nullopt;
  }
  const auto [n, d] = value.rationals.front();
  return static_cast<double>(n) / static_cast<double>(d);
}

std::string exposure_time(const ExifValue &value) {
  const auto ratio = first_ratio(value);
  if (!ratio) {
    return "";
  }
  const auto [n, d] = value.rationals.front();
  // Above a quarter of a second the text is in seconds: 2/1 gives "2" and 10/3 gives "3.3".
  // Exactly 1/4 goes on to the fraction form below.
  if (*ratio > 0.25) {
    return *ratio == std::floor(*ratio) ? shortest(*ratio) : one_decimal(*ratio);
  }
  // The ratio is turned over and rounded to a whole number, so 10/1250 gives 125.5 after adding
  // the half and then "1/125". A zero numerator must stay out, as it would be the divisor.
  if (n != 0) {
    return "1/" + shortest(std::floor(static_cast<double>(d) / static_cast<double>(n) + 0.5));
  }
  return "0/" + std::to_string(d);
}

std::string integers_joined(const ExifValue &value) {
  std::string text;
  for (std::int64_t number : value.integers) {
    text += (text.empty() ? "" : ", ") + std::to_string(number);
  }
  return text;
}

std::string white_balance(std::int64_t code) {
  switch (code) {
  case 0:
    return "Auto white balance";
  case 1:
    return "Manual white balance";
  default:
    return "Unknown";
  }
}

std::string exposure_program(std::int64_t code) {
  static const char *const kNames[] = {"Undefined",        "Manual",
                                       "Normal program",   "Aperture priority",
                                       "Shutter priority", "Creative program",
                                       "Action program",   "Portrait mode",
                                       "Landscape mode",   "Bulb"};
  // The bound has to match the length of kNames: code 9 is the last entry, and 10 or a negative
  // code gives "Unknown".
  return code >= 0 && code < 10 ? kNames[code] : "Unknown";
}

} // namespace

const std::vector<std::string> &inspector_tag_names() {
  static const std::vector<std::string> kNames = {"ExposureTime",
                                                  "FNumber",
                                                  "ExposureBiasValue",
                                                  "ISOSpeedRatings",
                                                  "DateTimeOriginal",
                                                  "DateTime",
                                                  "Model",
                                                  "Make",
                                                  "LensModel",
                                                  "FocalLength",
                                                  "WhiteBalance",
                                                  "ExposureProgram",
                                                  "PixelXDimension",
                                                  "PixelYDimension",
                                                  "ImageWidth",
                                                  "ImageHeight"};
  return kNames;
}

std::string describe_tag(const std::string &name, const ExifValue &value) {
  if (name == "ExposureTime") {
    return exposure_time(value);
  }
  if (name == "FNumber") {
    const auto ratio = first_ratio(value);
    return ratio ? "f/" + one_decimal(*ratio) : "";
  }
  if (name == "ExposureBiasValue") {
    const auto ratio = first_ratio(value);
    return ratio ? shortest(*ratio) : "";
  }
  if (name == "FocalLength") {
    const auto ratio = first_ratio(value);
    return ratio ? shortest(*ratio) + " mm" : "";
  }
  if (name == "WhiteBalance" || name == "ExposureProgram") {
    // The check must come before front(), which is undefined on an empty list.
    if (value.kind != ExifValue::Kind::integers || value.integers.empty()) {
      return "";
    }
    const std::int64_t code = value.integers.front();
    return name == "WhiteBalance" ? white_balance(code) : exposure_program(code);
  }
  // Names without a rule of their own are described by kind alone; a rational value among them
  // gives an empty text.
  if (value.kind == ExifValue::Kind::integers) {
    return integers_joined(value);
  }
  return value.kind == ExifValue::Kind::text ? value.text : "";
}

json to_json(const CameraMetadataResult &result) {
  // Null tags mean the read failed, while a file that was read but gave no usable tag answers with
  // an empty object.
  json tags(nullptr);
  if (result.tags) {
    tags = json::object();
    for (const auto &[name, text] : *result.tags) {
      tags[name] = text;
    }
  }
  return json{{"tags", std::move(tags)},
              {"error", result.error ? json(*result.error) : json(nullptr)}};
}

CameraMetadataResult read_camera_metadata(const std::string &file_path) {
  auto read = read_exif_values(file_path, inspector_tag_names());
  if (auto *reason = std::get_if<std::string>(&read)) {
    return {std::nullopt, *reason};
  }
  const auto &values = std::get<std::map<std::string, ExifValue>>(read);
  std::vector<std::pair<std::string, std::string>> tags;
  // Walking the name list rather than the map keeps the order of preference, since std::map would
  // hand the tags over sorted by name.
  for (const std::string &name : inspector_tag_names()) {
    auto found = values.find(name);
    if (found == values.end()) {
      continue;
    }
    std::string text = describe_tag(name, found->second);
    if (!text.empty()) {
      tags.emplace_back(name, std::move(text));
    }
  }
  return {std::move(tags), std::nullopt};
}
