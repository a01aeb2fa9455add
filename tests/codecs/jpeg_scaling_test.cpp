/*
 * Checks how JPEGs are reduced by eighths of their size. Pictures are made in memory with libvips,
 * saved as JPEG bytes, reduced by dct_scaled_jpeg and loaded again, then compared by size and by
 * the average of each band. An empty result leaves the picture to the caller: it needs no
 * reduction, cannot be decoded, is CMYK, or is damaged while the last argument asks for damage to
 * be refused.
 */
#include "codecs/jpeg_scaling.hpp"
#include "vips_image.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vips/vips.h>

namespace {

// A picture with a plain colour per band (10, 90, 170, ...) and a ramp across it, so that a
// reduction that mixes up planes or rows shows in its averages.
Image banded(int width, int height, int bands) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *ramp = nullptr;
  EXPECT_EQ(vips_xyz(&ramp, width, height, nullptr), 0);
  VipsImage *x = nullptr;
  EXPECT_EQ(vips_extract_band(ramp, &x, 0, nullptr), 0);
  std::vector<VipsImage *> planes;
  for (int b = 0; b < bands; ++b) {
    VipsImage *plane = nullptr;
    // Band b runs from 10 + 80b at the left to just under 30 + 80b at the right. The averages thus
    // lie about 80 apart, and swapped planes cannot pass the tolerances used below. A fourth band
    // would reach 270 and is clipped at 255 by the cast.
    EXPECT_EQ(vips_linear1(x, &plane, 20.0 / width, 10.0 + 80.0 * b, nullptr), 0);
    planes.push_back(plane);
  }
  VipsImage *joined = nullptr;
  EXPECT_EQ(vips_bandjoin(planes.data(), &joined, bands, nullptr), 0);
  VipsImage *out = nullptr;
  EXPECT_EQ(vips_cast_uchar(joined, &out, nullptr), 0);
  // libvips images hold references to their inputs, so the intermediate ones can be released here
  // although the pixels may not be computed yet. The reference to out is handed to the returned
  // Image.
  for (VipsImage *plane : planes) {
    g_object_unref(plane);
  }
  g_object_unref(joined);
  g_object_unref(x);
  g_object_unref(ramp);
  return Image(out);
}

std::string jpeg_of(VipsImage *image) {
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr), 0)
      << vips_error_buffer();
  std::string bytes(static_cast<const char *>(buffer), length);
  // The buffer was allocated by libvips through GLib, so it is copied into the string first and
  // then freed with g_free.
  g_free(buffer);
  return bytes;
}

// libvips does not copy the buffer and decodes pixels when they are asked for, so jpeg must
// outlive the returned image.
Image loaded(const std::string &jpeg) {
  VipsImage *out = nullptr;
  EXPECT_EQ(vips_jpegload_buffer(const_cast<char *>(jpeg.data()), jpeg.size(), &out, nullptr), 0)
      << vips_error_buffer();
  return Image(out);
}

double band_average(VipsImage *image, int band) {
  VipsImage *plane = nullptr;
  EXPECT_EQ(vips_extract_band(image, &plane, band, nullptr), 0);
  double average = 0;
  EXPECT_EQ(vips_avg(plane, &average, nullptr), 0);
  g_object_unref(plane);
  return average;
}

// A marker segment: FF, the marker, the length, the payload.
std::string segment(unsigned char marker, const std::string &payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

} // namespace

TEST(DctScaleFor, PicksTheEighthThatLandsNearestBelowTheTarget) {
  struct Case {
    int long_side;
    int eighths; // 0: no reduction
  };
  // The usual choice is the largest step that does not exceed the target: for 3001, 6/8 is
  // 2250.75, rounded up to 2251, while 7/8 would be over 2400.
  const Case cases[] = {
      {6000, 3},  // 2250: a 24-megapixel camera preview
      {4800, 4},  // 2400 exactly
      {3200, 6},  // 2400
      {3001, 6},  // 2251
      {8256, 2},  // 2064: a 45-megapixel preview
      {10000, 2}, // 1250 would be too small: the step above, 2500, instead
      {2400, 0},  // no larger than the target
      {1000, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dct_scale_for(c.long_side, 2400), c.eighths) << c.long_side;
  }
}

TEST(DctScaledJpeg, ReducesColourAndGreyPicturesKeepingTheirLook) {
  for (const int bands : {3, 1}) {
    const Image source = banded(800, 600, bands);
    const auto scaled = dct_scaled_jpeg(jpeg_of(source.get()), 300, true);
    ASSERT_TRUE(scaled) << bands;
    const Image made = loaded(*scaled);
    EXPECT_EQ(made->Xsize, 300) << bands; // 3/8 of 800
    EXPECT_EQ(made->Ysize, 225) << bands;
    EXPECT_EQ(made->Bands, bands);
    for (int b = 0; b < bands; ++b) {
      // Averages stay comparable although the sizes differ, because a reduction should keep the
      // mean of a band.
      EXPECT_NEAR(band_average(made.get(), b), band_average(source.get(), b), 3.0) << b;
    }
  }
}

TEST(DctScaledJpeg, KeepsExifXmpAndIccSegmentsAndNothingElse) {
  const std::string jpeg = jpeg_of(banded(640, 480, 3).get());
  const std::string exif = segment(0xE1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\0", 16));
  const std::string icc = segment(0xE2, std::string("ICC_PROFILE\0\x01\x01not a profile", 26));
  const std::string comment = segment(0xFE, "a comment");
  const std::string with_metadata = jpeg.substr(0, 2) + exif + comment + icc + jpeg.substr(2);
  const auto scaled = dct_scaled_jpeg(with_metadata, 320, true);
  ASSERT_TRUE(scaled);
  // Finding both as one piece shows that they were copied byte for byte and in order, and that the
  // comment between them is gone.
  EXPECT_NE(scaled->find(exif + icc), std::string::npos);
  EXPECT_EQ(scaled->find("a comment"), std::string::npos);
  EXPECT_EQ(loaded(*scaled)->Xsize, 320);
}

TEST(DctScaledJpeg, RefusesDamageOnlyWhenAskedAndLeavesOtherPicturesToTheCaller) {
  const std::string jpeg = jpeg_of(banded(800, 600, 3).get());
  // The entropy-coded data cut short and closed: a decoder warning, and a grey lower half.
  const std::string damaged = jpeg.substr(0, jpeg.size() * 2 / 3) + "\xFF\xD9";
  EXPECT_FALSE(dct_scaled_jpeg(damaged, 300, true));
  EXPECT_TRUE(dct_scaled_jpeg(damaged, 300, false));

  EXPECT_FALSE(dct_scaled_jpeg(jpeg, 800, true)); // no reduction needed
  EXPECT_FALSE(dct_scaled_jpeg("", 300, false));
  EXPECT_FALSE(dct_scaled_jpeg("\xFF\xD8 not a jpeg", 300, false));

  VipsImage *cmyk = nullptr;
  const Image four = banded(800, 600, 4);
  // Relabels the four bands without changing pixels, so that the picture is saved as a CMYK JPEG.
  ASSERT_EQ(vips_copy(four.get(), &cmyk, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr), 0);
  const Image held(cmyk);
  EXPECT_FALSE(dct_scaled_jpeg(jpeg_of(cmyk), 300, false)); // libvips takes CMYK
}

// Camera-sized pictures: the result must look the same, and damage in the middle of the data
// must still be refused.
TEST(DctScaledJpeg, LargePicturesDecodedInPartsKeepTheirLookAndTheirDamage) {
  // Needed here because the noise is made before banded() gets to start libvips.
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *noise = nullptr;
  ASSERT_EQ(vips_gaussnoise(&noise, 2400, 1600, "sigma", 30.0, "mean", 100.0, nullptr), 0);
  const Image grain(noise);
  const Image ramps = banded(2400, 1600, 3);
  std::vector<VipsImage *> bands = {ramps.get(), grain.get()};
  VipsImage *summed = nullptr;
  ASSERT_EQ(vips_sum(bands.data(), &summed, 2, nullptr), 0);
  const Image sum(summed);
  VipsImage *halved = nullptr;
  // The one-band noise is added to all three bands. Halving brings the sum back into the range of
  // a byte: averages of about 20, 100 and 180, plus 100, become about 60, 100 and 140.
  ASSERT_EQ(vips_linear1(sum.get(), &halved, 0.5, 0.0, nullptr), 0);
  const Image scaled_down(halved);
  VipsImage *bytes = nullptr;
  ASSERT_EQ(vips_cast_uchar(scaled_down.get(), &bytes, nullptr), 0);
  const Image source(bytes);
  const std::string jpeg = jpeg_of(source.get());
  // The grain is what makes the file this large; smooth ramps alone compress far better.
  ASSERT_GT(jpeg.size(), 600U * 1024); // a camera preview's size

  EXPECT_TRUE(is_complete_jpeg(jpeg));
  const auto reduced = dct_scaled_jpeg(jpeg, 600, true);
  ASSERT_TRUE(reduced);
  const Image made = loaded(*reduced);
  EXPECT_EQ(made->Xsize, 600);
  EXPECT_EQ(made->Ysize, 400);
  for (int b = 0; b < 3; ++b) {
    EXPECT_NEAR(band_average(made.get(), b), band_average(source.get(), b), 2.0) << b;
  }

  const std::size_t middle = jpeg.size() / 2;
  // Both ends stay intact, end-of-image marker included, so the 5000 lost bytes have to be noticed
  // within the coded data.
  const std::string cut = jpeg.substr(0, middle) + jpeg.substr(middle + 5000);
  EXPECT_FALSE(is_complete_jpeg(cut));
  EXPECT_FALSE(dct_scaled_jpeg(cut, 600, true));
  EXPECT_TRUE(dct_scaled_jpeg(cut, 600, false)); // shown as well as it decodes
}
