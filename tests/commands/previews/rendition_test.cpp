/*
 * Checks that jpeg_rendition_bytes turns base64 picture data into a base64 JPEG, or gives a reason
 * when it cannot. Sources are drawn in memory with libvips, encoded and handed over from a table
 * of cases. Each returned JPEG is decoded again to measure it, so libvips must be started before
 * the table is built.
 */
#include "commands/previews/rendition.hpp"
#include "text/base64.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <vips/vips.h>

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;

// A width x height RGB picture, a horizontal ramp, saved in the format `suffix` names.
std::string picture(int width, int height, const char *suffix) {
  VipsImage *ramp = nullptr;
  EXPECT_EQ(vips_xyz(&ramp, width, height, nullptr), 0);
  ImagePtr xy(ramp);
  VipsImage *x = nullptr;
  EXPECT_EQ(vips_extract_band(xy.get(), &x, 0, nullptr), 0);
  ImagePtr band(x);
  VipsImage *rgb = nullptr;
  VipsImage *bands[] = {band.get(), band.get(), band.get()};
  EXPECT_EQ(vips_bandjoin(bands, &rgb, 3, nullptr), 0);
  ImagePtr joined(rgb);
  VipsImage *uchar = nullptr;
  // The cast clips, so columns past 255 stay at 255: a 300 wide ramp is flat over its last 44
  // columns.
  EXPECT_EQ(vips_cast_uchar(joined.get(), &uchar, nullptr), 0);
  ImagePtr pixels(uchar);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_image_write_to_buffer(pixels.get(), suffix, &buffer, &length, nullptr), 0);
  std::string bytes(static_cast<const char *>(buffer), length);
  // libvips hands over the buffer with GLib's allocator, so it is copied first and then released
  // with g_free.
  g_free(buffer);
  return bytes;
}

// The width and height of a JPEG, or {0, 0} when the bytes are not one.
std::pair<int, int> jpeg_size(const std::string &base64) {
  const auto bytes = std::get<std::string>(base64_decode(base64));
  if (bytes.size() < 3 || bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) {
    return {0, 0};
  }
  // The image reads from `bytes` without copying it, so `bytes` is declared first and outlives the
  // image.
  ImagePtr image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
  return image ? std::pair{image->Xsize, image->Ysize} : std::pair{0, 0};
}

struct RenditionCase {
  const char *name;
  std::string data;
  // For a 4800 x 1200 source the expected size is {2400, 600}, both sides halved.
  std::pair<int, int> size; // {0, 0}: no rendition
  // Null marks a case that must succeed; otherwise the exact message expected.
  const char *error;
};

TEST(JpegRenditionBytes, TurnsAPictureIntoAJpegOrSaysWhyNot) {
  ASSERT_EQ(VIPS_INIT("velmora_tests"), 0);
  const RenditionCase cases[] = {
      {"small.tif", base64_encode(picture(300, 200, ".tif")), {300, 200}, nullptr},
      {"scan.TIFF", base64_encode(picture(4800, 1200, ".tif")), {2400, 600}, nullptr},
      {"notes.heic",
       base64_encode("plain text, not a picture"),
       {0, 0},
       "This picture cannot be read"},
      {"empty.tif", "", {0, 0}, "The file is empty"},
      {"broken.tif", "abc!", {0, 0}, "Invalid symbol 33, offset 3."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult result = jpeg_rendition_bytes(c.name, c.data);
    EXPECT_EQ(result.filename, c.name);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.jpeg.has_value());
      EXPECT_EQ(jpeg_size(*result.jpeg), c.size);
      EXPECT_EQ(result.source, "rendition");
      EXPECT_FALSE(result.error.has_value());
    } else {
      EXPECT_FALSE(result.jpeg.has_value());
      EXPECT_EQ(result.source, "error");
      EXPECT_EQ(result.error.value_or(""), c.error);
    }
  }
}

} // namespace
