#pragma once

#include "platform/image_converter.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vips/vips.h>

// The camera files in fixtures/raw/ that the preview tests read, and the small file and picture
// helpers those tests share.

inline const std::filesystem::path kFixtures = VELMORA_FIXTURES_DIR;
inline const std::filesystem::path kNef = kFixtures / "preview-only" / "Nikon_D7100_NEF.NEF";
inline const std::filesystem::path kCr2 =
    kFixtures / "preview-only" / "Canon_EOS-1Ds-Mark-III_CR2.CR2";
inline const std::filesystem::path kArw = kFixtures / "preview-only" / "Sony_SLT-A55V_ARW.ARW";
inline const std::filesystem::path kCr3 =
    kFixtures / "preview-only" / "Canon_EOS-R6_Canon-R6-pruned.CR3";
inline const std::filesystem::path kCr3Small =
    kFixtures / "preview-only" / "Canon_EOS-R6_canon-r6.cr3";
inline const std::filesystem::path kKissDng = kFixtures / "Canon_EOS-Kiss-X4_colorchart.dng";
inline const std::filesystem::path kLgDng = kFixtures / "LG_LG-H815_sample_1mp.dng";
inline const std::filesystem::path kLossyDng = kFixtures / "Nikon_D500_DSC8695.dng";
inline const std::filesystem::path kGoPro = kFixtures / "GoPro_HERO6-Black_GOPR0024.GPR";

inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path &path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The picture's width and height; 0 x 0 when it is not a picture.
inline std::pair<int, int> dimensions(const std::string &bytes) {
  const auto size = picture_size_of(bytes);
  return size ? std::pair{size->width, size->height} : std::pair{0, 0};
}

// A width x height JPEG of seeded noise: not tiny for its size, and a cut or a flip in its data
// cannot decode cleanly.
inline std::string noise_jpeg(int width, int height) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *noise = nullptr;
  VipsImage *image = nullptr;
  EXPECT_EQ(
      vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", 40.0, "seed", 7, nullptr), 0);
  EXPECT_EQ(vips_cast_uchar(noise, &image, nullptr), 0);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr), 0);
  std::string bytes(static_cast<const char *>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  g_object_unref(noise);
  return bytes;
}
