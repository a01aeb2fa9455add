/*
 * Checks how camera metadata becomes the text shown to the user, first on hand-made values and
 * then on real files. describe_tag is tested alone with a table of tag name, value and expected
 * text. read_camera_metadata is then run on CR3 files, which needs the metadata library
 * initialised first and is skipped when the fixtures are absent.
 */
#include "../../test_folder.hpp"
#include "commands/metadata/camera_metadata.hpp"
#include "platform/exiv2_metadata.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(CameraMetadata, DescribesTagsAsThePagesReaderDoes) {
  using Kind = ExifValue::Kind;
  // Both helpers fill ExifValue by position: kind, text, integers, then rationals, so the order of
  // its fields matters here.
  auto rational = [](std::int64_t n, std::int64_t d) {
    return ExifValue{Kind::rationals, "", {}, {{n, d}}};
  };
  auto integers = [](std::vector<std::int64_t> values) {
    return ExifValue{Kind::integers, "", std::move(values), {}};
  };
  // An exposure that reduces to one over a whole number is shown as a fraction, so 10/3000 gives
  // "1/300", while 3/10 gives "0.3". A zero numerator keeps its raw form "0/5", and a zero
  // denominator in FNumber gives empty text.
  const std::vector<std::tuple<std::string, ExifValue, std::string>> cases = {
      {"ExposureTime", rational(1, 250), "1/250"},
      {"ExposureTime", rational(1, 4), "1/4"},
      {"ExposureTime", rational(3, 10), "0.3"},
      {"ExposureTime", rational(2, 1), "2"},
      {"ExposureTime", rational(10, 3000), "1/300"},
      {"ExposureTime", rational(0, 5), "0/5"},
      {"FNumber", rational(28, 10), "f/2.8"},
      {"FNumber", rational(25, 1), "f/25.0"},
      {"ExposureBiasValue", rational(0, 1), "0"},
      {"ExposureBiasValue", rational(-1, 3), "-0.3333333333333333"},
      {"ExposureBiasValue", rational(2, 3), "0.6666666666666666"},
      {"FocalLength", rational(35, 1), "35 mm"},
      {"FocalLength", rational(245, 10), "24.5 mm"},
      {"WhiteBalance", integers({0}), "Auto white balance"},
      {"WhiteBalance", integers({1}), "Manual white balance"},
      {"WhiteBalance", integers({9}), "Unknown"},
      {"ExposureProgram", integers({3}), "Aperture priority"},
      {"ExposureProgram", integers({12}), "Unknown"},
      {"ISOSpeedRatings", integers({100, 200}), "100, 200"},
      {"Model", ExifValue{Kind::text, "Canon EOS R6", {}, {}}, "Canon EOS R6"},
      {"FNumber", rational(28, 0), ""},
  };
  // The same tag name occurs in several rows, so a failure also prints the two texts that differ.
  for (const auto &[name, value, text] : cases) {
    EXPECT_EQ(describe_tag(name, value), text) << name;
  }
}

TEST(CameraMetadata, ReadsCanonCr3FilesAndRefusesACorruptOne) {
  initialize_metadata_library();
  const std::string folder = std::string(VELMORA_FIXTURES_DIR) + "/preview-only";
  const std::string good = folder + "/Canon_EOS-R6_Canon-R6-pruned.CR3";
  const std::string corrupt = folder + "/Canon_EOS-R6_canon-r6.cr3";
  if (!fs::exists(good) || !fs::exists(corrupt)) {
    GTEST_SKIP() << "the CR3 fixtures are absent from " << folder;
  }
  // Comparing the whole dump fixes the order of the tags as well as their texts.
  EXPECT_EQ(to_json(read_camera_metadata(good)).dump(),
            R"({"tags":{"ExposureTime":"1/4","FNumber":"f/25.0","ExposureBiasValue":"0",)"
            R"("ISOSpeedRatings":"100","DateTimeOriginal":"2021:05:12 12:21:21",)"
            R"("DateTime":"2021:05:12 12:21:21",)"
            R"("Model":"Canon EOS R6","Make":"Canon","LensModel":"RF70-200mm F2.8 L IS USM",)"
            R"("FocalLength":"200 mm","WhiteBalance":"Auto white balance",)"
            R"("ExposureProgram":"Aperture priority","PixelXDimension":"3408",)"
            R"("PixelYDimension":"2272","ImageWidth":"3408","ImageHeight":"2272"},"error":null})");
  // Three outcomes are kept apart: a corrupt camera file has no tags at all and an error, a file
  // of plain text has an empty set of tags and no error, and a missing file gives the system's
  // error.
  auto refused = read_camera_metadata(corrupt);
  EXPECT_EQ(refused.tags, std::nullopt);
  EXPECT_EQ(refused.error, "corrupted image metadata");

  TestFolder temp;
  write_file(temp / "notes.cr3", std::string(4096, 'n')); // text, not a camera file
  EXPECT_EQ(to_json(read_camera_metadata(temp / "notes.cr3")).dump(),
            R"({"tags":{},"error":null})");
  EXPECT_EQ(read_camera_metadata(temp / "missing.cr3").error,
            "No such file or directory (os error 2)");
}

} // namespace
