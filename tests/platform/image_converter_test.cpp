#include "platform/gobject_ptr.hpp"
#include "platform/image_converter.hpp"
#include "scoped_variable.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vips/vips.h>

// libx265, which libheif uses only to write the HEIC test file below, keeps one small block for
// the life of the process; LeakSanitizer is told so, nothing else is excused.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:x265_malloc\n";
}

namespace {

namespace fs = std::filesystem;

using Image = GObjectPtr<VipsImage>;

// A uchar image of `bands` bands: noise, or every band holding its own constant.
Image make_image(int width, int height, int bands, bool uniform) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *out = nullptr;
  if (uniform) {
    VipsImage *black = nullptr;
    EXPECT_EQ(vips_black(&black, width, height, "bands", bands, nullptr), 0);
    std::vector<double> add(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
      add[static_cast<std::size_t>(b)] = 40.0 * b;
    }
    std::vector<double> one(add.size(), 1.0);
    VipsImage *shifted = nullptr;
    EXPECT_EQ(vips_linear(black, &shifted, one.data(), add.data(), bands, nullptr), 0);
    EXPECT_EQ(vips_cast_uchar(shifted, &out, nullptr), 0);
    g_object_unref(black);
    g_object_unref(shifted);
  } else {
    // A fixed seed: with fresh noise each run, a cut in the data decoded without a warning
    // about once in many runs, and the damage tests failed by chance.
    VipsImage *noise = nullptr;
    EXPECT_EQ(
        vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", 40.0, "seed", 11, nullptr),
        0);
    VipsImage *joined = nullptr;
    std::vector<VipsImage *> copies(static_cast<std::size_t>(bands), noise);
    EXPECT_EQ(vips_bandjoin(copies.data(), &joined, bands, nullptr), 0);
    EXPECT_EQ(vips_cast_uchar(joined, &out, nullptr), 0);
    g_object_unref(noise);
    g_object_unref(joined);
  }
  return Image(out);
}

std::string save(VipsImage *image, const char *suffix) {
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0)
      << vips_error_buffer();
  std::string bytes(static_cast<const char *>(buffer), length);
  g_free(buffer);
  return bytes;
}

std::pair<int, int> jpeg_dimensions(const std::string &jpeg) {
  VipsImage *image = nullptr;
  if (vips_jpegload_buffer(const_cast<char *>(jpeg.data()), jpeg.size(), &image, nullptr) != 0) {
    return {0, 0};
  }
  const std::pair<int, int> size{image->Xsize, image->Ysize};
  g_object_unref(image);
  return size;
}

TEST(IsCompleteJpeg, AcceptsOnlyAWholeWellFormedJpeg) {
  const std::string jpeg = save(make_image(64, 48, 3, false).get(), ".jpg");
  ASSERT_GT(jpeg.size(), 1000u);
  EXPECT_TRUE(is_complete_jpeg(jpeg));
  EXPECT_TRUE(is_complete_jpeg(jpeg + std::string(500, '\xFF'))); // padding after the end
  EXPECT_TRUE(is_complete_jpeg(jpeg + std::string(500, '\0')));

  EXPECT_FALSE(is_complete_jpeg(jpeg.substr(0, jpeg.size() - 2))); // end marker cut off
  EXPECT_FALSE(is_complete_jpeg(jpeg.substr(0, jpeg.size() / 2)));
  EXPECT_FALSE(is_complete_jpeg(jpeg.substr(0, 100)));
  EXPECT_FALSE(is_complete_jpeg("\xFF\xD8" + jpeg)); // two start markers
  EXPECT_FALSE(is_complete_jpeg(std::string(2000, '\0')));
  EXPECT_FALSE(is_complete_jpeg(""));
  std::string junk_in_headers = jpeg;
  junk_in_headers.insert(2, "garbage");
  EXPECT_FALSE(is_complete_jpeg(junk_in_headers));
}

TEST(IsCompleteJpeg, ChecksGreyAndFourColourPictures) {
  Image cmyk = make_image(120, 80, 4, false);
  cmyk->Type = VIPS_INTERPRETATION_CMYK;
  for (const std::string &jpeg :
       {save(make_image(120, 80, 1, false).get(), ".jpg"), save(cmyk.get(), ".jpg")}) {
    EXPECT_TRUE(is_complete_jpeg(jpeg));
    std::string damaged = jpeg;
    damaged.erase(damaged.size() / 2, 200); // a stretch of entropy-coded data lost
    EXPECT_FALSE(is_complete_jpeg(damaged));
  }
}

TEST(IsCompleteJpeg, ChecksPicturesThinnerThanItsShrink) {
  // A one-pixel-high frame whose data is damaged: shrinking it by eight would leave no rows,
  // which libvips meets with a failed assertion (found by fuzzing).
  const std::string one_row_damaged(
      "\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x11\x00\x01\x01\x11\x00\xFF\xDA\x00\x08\x01"
      "\x01\x00\x00\x3F\x00\x12\xFF\xD9",
      28);
  EXPECT_FALSE(is_complete_jpeg(one_row_damaged));
  for (const auto &[width, height] : {std::pair{1, 1}, std::pair{300, 1}, std::pair{3, 500}}) {
    const std::string thin = save(make_image(width, height, 3, false).get(), ".jpg");
    EXPECT_TRUE(is_complete_jpeg(thin)) << width << "x" << height;
  }
}

TEST(DevelopedTiffToJpeg, ResamplesTheLongSideTo2400) {
  const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
      {{3000, 2000}, {2400, 1600}}, // reduced
      {{300, 150}, {2400, 1200}},   // enlarged
      {{1000, 2000}, {1200, 2400}}, // portrait stays portrait
      {{1734, 1156}, {2400, 1600}}, // what dcraw develops from the Kiss X4
      {{2399, 1600}, {2400, 1601}}, // barely enlarged; the short side rounds up
      {{1201, 801}, {2400, 1601}},  // just under twice
      {{7, 3}, {2400, 1029}},       // a tiny image
  };
  for (const auto &[input, output] : cases) {
    const std::string tiff = save(make_image(input.first, input.second, 3, false).get(), ".tif");
    auto jpeg = developed_tiff_to_jpeg(tiff);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg_dimensions(*jpeg), output);
  }
}

// Mean of the pixels in a rectangle of a decoded JPEG.
double mean_of(const std::string &jpeg, int left, int top, int width, int height) {
  VipsImage *image = nullptr;
  EXPECT_EQ(vips_jpegload_buffer(const_cast<char *>(jpeg.data()), jpeg.size(), &image, nullptr), 0);
  VipsImage *area = nullptr;
  EXPECT_EQ(vips_extract_area(image, &area, left, top, width, height, nullptr), 0);
  double mean = -1;
  EXPECT_EQ(vips_avg(area, &mean, nullptr), 0);
  g_object_unref(area);
  g_object_unref(image);
  return mean;
}

// A JPEG or TIFF (by `suffix`) whose left half is black and right half light grey (220);
// `orientation` > 0 adds that EXIF orientation tag.
std::string halves_picture(int width, int height, const char *suffix, int orientation = 0) {
  VipsImage *dark = nullptr;
  VipsImage *light = nullptr;
  VipsImage *halves = nullptr;
  VipsImage *picture = nullptr;
  EXPECT_EQ(vips_black(&dark, width / 2, height, "bands", 3, nullptr), 0);
  EXPECT_EQ(vips_linear1(dark, &light, 1.0, 220.0, nullptr), 0);
  EXPECT_EQ(vips_join(dark, light, &halves, VIPS_DIRECTION_HORIZONTAL, nullptr), 0);
  EXPECT_EQ(vips_cast_uchar(halves, &picture, nullptr), 0);
  if (orientation > 0) {
    vips_image_set_int(picture, VIPS_META_ORIENTATION, orientation);
  }
  const std::string bytes = save(picture, suffix);
  for (VipsImage *image : {dark, light, halves, picture}) {
    g_object_unref(image);
  }
  return bytes;
}

TEST(DevelopedTiffToJpeg, EnlargingKeepsThePictureInPlace) {
  // Left half dark, right half light, 1734 x 1156 as dcraw develops the Kiss X4.
  const std::string tiff = halves_picture(1734, 1156, ".tif");
  auto jpeg = developed_tiff_to_jpeg(tiff);
  ASSERT_TRUE(jpeg);
  // The edge stays at the middle (x = 1200) and the corners keep their values.
  EXPECT_LT(mean_of(*jpeg, 0, 0, 1190, 1600), 3.0);
  EXPECT_GT(mean_of(*jpeg, 1210, 0, 1190, 1600), 217.0);
  EXPECT_LT(mean_of(*jpeg, 0, 1590, 10, 10), 3.0);
  EXPECT_GT(mean_of(*jpeg, 2390, 1590, 10, 10), 217.0);
}

TEST(DevelopedTiffToJpeg, RejectsImagesThatWereNotReallyDecoded) {
  // All black, and a solid colour (each band constant): a decoder that decoded nothing.
  EXPECT_FALSE(developed_tiff_to_jpeg(save(make_image(400, 300, 3, true).get(), ".tif")));
  EXPECT_FALSE(developed_tiff_to_jpeg(save(make_image(400, 300, 1, true).get(), ".tif")));
  EXPECT_FALSE(developed_tiff_to_jpeg("II*\0 this is not a tiff"));
  EXPECT_FALSE(developed_tiff_to_jpeg(""));
}

TEST(ReducedJpeg, BringsTheLongSideDownToTheLimit) {
  const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
      {{6000, 4000}, {2400, 1600}},                               // a 24-megapixel camera preview
      {{5616, 3744}, {2400, 1600}}, {{3000, 4500}, {1600, 2400}}, // portrait stays portrait
      {{4800, 3200}, {2400, 1600}}, // the decoder's own halving lands on it
      {{2401, 1000}, {2400, 999}},  // barely larger
  };
  for (const auto &[input, output] : cases) {
    const std::string jpeg = save(make_image(input.first, input.second, 3, false).get(), ".jpg");
    auto reduced = reduced_jpeg(jpeg, 2400);
    ASSERT_TRUE(reduced) << input.first << "x" << input.second;
    EXPECT_TRUE(is_complete_jpeg(*reduced));
    const auto [width, height] = jpeg_dimensions(*reduced);
    EXPECT_EQ(width, output.first);
    EXPECT_NEAR(height, output.second, 1);
  }
}

TEST(ReducedJpeg, LeavesPicturesThatFitAndJunkAlone) {
  EXPECT_FALSE(reduced_jpeg(save(make_image(2400, 1600, 3, false).get(), ".jpg"), 2400));
  EXPECT_FALSE(reduced_jpeg(save(make_image(1600, 2400, 3, false).get(), ".jpg"), 2400));
  EXPECT_FALSE(reduced_jpeg(save(make_image(300, 200, 3, false).get(), ".png"), 100));
  EXPECT_FALSE(reduced_jpeg("\xFF\xD8 not a jpeg", 100));
  EXPECT_FALSE(reduced_jpeg("", 100));
}

TEST(ReducedJpeg, KeepsThePixelsUnturnedAndTheOrientationTag) {
  // Left half dark, right half light, tagged "turn 90° to show": the reduced copy must still
  // be landscape with the dark half on the left, so that the window turns both alike.
  const std::string jpeg = halves_picture(3000, 2000, ".jpg", 6);
  auto reduced = reduced_jpeg(jpeg, 1200);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(jpeg_dimensions(*reduced), std::make_pair(1200, 800));
  EXPECT_LT(mean_of(*reduced, 0, 0, 590, 800), 3.0);
  EXPECT_GT(mean_of(*reduced, 610, 0, 590, 800), 217.0);
  VipsImage *loaded = nullptr;
  ASSERT_EQ(vips_jpegload_buffer(reduced->data(), reduced->size(), &loaded, nullptr), 0);
  int orientation = 0;
  EXPECT_EQ(vips_image_get_int(loaded, VIPS_META_ORIENTATION, &orientation), 0);
  EXPECT_EQ(orientation, 6);
  g_object_unref(loaded);
}

TEST(JpegRendition, TurnsATiffFileIntoAFullSizeJpeg) {
  std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string tiff = save(make_image(640, 480, 3, false).get(), ".tif");
  std::ofstream(dir / "scan.TIFF", std::ios::binary).write(tiff.data(), tiff.size());
  auto jpeg = jpeg_rendition_of_file((dir / "scan.TIFF").string());
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(is_complete_jpeg(*jpeg));
  EXPECT_EQ(jpeg_dimensions(*jpeg), (std::pair{640, 480}));
  EXPECT_FALSE(jpeg_rendition_of_file((dir / "missing.tif").string()));
  fs::remove_all(dir);
}

TEST(JpegRendition, ReducesALargePhotoToTheLongSideAndKeepsItUnturned) {
  std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string tiff = halves_picture(3600, 2400, ".tif", 6);
  const std::string path = (dir / "scan.tif").string();
  std::ofstream(path, std::ios::binary).write(tiff.data(), tiff.size());
  auto jpeg = jpeg_rendition_of_file(path);
  auto refused = jpeg_rendition_of_file(path, 3600 * 2400 - 1);
  auto at_cap = jpeg_rendition_of_file(path, 3600 * 2400);
  fs::remove_all(dir);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg_dimensions(*jpeg), (std::pair{2400, 1600}));
  EXPECT_LT(mean_of(*jpeg, 0, 0, 1190, 1600), 3.0);
  EXPECT_GT(mean_of(*jpeg, 1210, 0, 1190, 1600), 217.0);
  VipsImage *loaded = nullptr;
  ASSERT_EQ(vips_jpegload_buffer(jpeg->data(), jpeg->size(), &loaded, nullptr), 0);
  int orientation = 0;
  EXPECT_EQ(vips_image_get_int(loaded, VIPS_META_ORIENTATION, &orientation), 0);
  EXPECT_EQ(orientation, 6);
  g_object_unref(loaded);
  // Pictures beyond the pixel cap are refused before they are decoded.
  EXPECT_FALSE(refused);
  EXPECT_TRUE(at_cap);
}

TEST(JpegRendition, TurnsAHeicFileIntoAJpeg) {
  std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const Image image = make_image(320, 240, 3, false);
  const std::string heic = (dir / "phone.HEIC").string();
  if (vips_heifsave(image.get(), heic.c_str(), "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC,
                    nullptr) != 0) {
    vips_error_clear();
    fs::remove_all(dir);
    GTEST_SKIP() << "this libvips cannot write HEIC test files";
  }
  auto jpeg = jpeg_rendition_of_file(heic);
  fs::remove_all(dir);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(is_complete_jpeg(*jpeg));
  EXPECT_EQ(jpeg_dimensions(*jpeg), (std::pair{320, 240}));
}

TEST(JpegRendition, IsNeededForTiffAndHeicOnly) {
  const std::pair<const char *, bool> cases[] = {
      {"a.tif", true},          {"a.TIFF", true}, {"a.heic", true},     {"b.HeIf", true},
      {"/x/y.jpg/a.tif", true}, {"a.jpg", false}, {"a.png", false},     {"a.nef", false},
      {"tif", false},           {".tif", false},  {"a.tif.jpg", false}, {"/x.tif/a", false},
  };
  for (const auto &[name, expected] : cases) {
    EXPECT_EQ(needs_jpeg_rendition(name), expected) << name;
  }
}

} // namespace

TEST(ImageConverterEnvironment, HoldsTheInstallPrefixBeforeLibvipsStarts) {
  // Unset, libvips writes it into the environment as it starts, on whichever thread starts it.
  ScopedVariable home("VIPSHOME", nullptr);
  prepare_image_converter_environment();
  const char *prefix = std::getenv("VIPSHOME");
  ASSERT_NE(prefix, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(prefix)) << prefix;
  const std::string set = prefix;
  // What libvips asks as it starts finds the prefix already there, and leaves it.
  EXPECT_EQ(std::string(vips_guess_prefix("velmora", "VIPSHOME")), set);
  EXPECT_EQ(std::string(std::getenv("VIPSHOME")), set);
}
