#include "codecs/jpeg_split_encoder.hpp"

#include <gtest/gtest.h>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

// Planes with a different pattern in each plane and row, so that a band put in the wrong
// place, or planes mixed up, change the decoded picture.
std::vector<unsigned char> patterned_planes(int width, int height, int subsampling) {
  std::vector<unsigned char> planes(tjBufSizeYUV2(width, 1, height, subsampling));
  std::size_t at = 0;
  const int components = subsampling == TJSAMP_GRAY ? 1 : 3;
  for (int c = 0; c < components; ++c) {
    const int plane_width = tjPlaneWidth(c, width, subsampling);
    const int plane_height = tjPlaneHeight(c, height, subsampling);
    for (int y = 0; y < plane_height; ++y) {
      for (int x = 0; x < plane_width; ++x) {
        planes[at++] = static_cast<unsigned char>((x * (3 + c) + y * y / 7 + 40 * c) % 256);
      }
    }
  }
  return planes;
}

// The picture decoded as YUV planes; empty when the decoder warns about anything (a restart
// marker out of order, data that runs short).
std::vector<unsigned char> decoded(const std::string &jpeg, int width, int height,
                                   int subsampling) {
  tjhandle decoder = tjInitDecompress();
  std::vector<unsigned char> planes(tjBufSizeYUV2(width, 1, height, subsampling));
  const int status =
      tjDecompressToYUV2(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size(),
                         planes.data(), width, 1, height, TJFLAG_STOPONWARNING);
  tjDestroy(decoder);
  return status == 0 ? planes : std::vector<unsigned char>();
}

std::string encoded_whole(const std::vector<unsigned char> &planes, int width, int height,
                          int subsampling) {
  tjhandle encoder = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(
      tjCompressFromYUV(encoder, planes.data(), width, 1, height, subsampling, &out, &size, 85, 0),
      0);
  std::string jpeg(reinterpret_cast<const char *>(out), size);
  tjFree(out);
  tjDestroy(encoder);
  return jpeg;
}

} // namespace

// Every block is transformed and quantised as in one encoding; only restart markers are
// added. So the banded JPEG decodes, without a single warning, to exactly the picture the
// one encoding decodes to, however many bands, whatever the sampling and size.
TEST(SplitJpegEncoder, BandsDecodeToExactlyThePictureOfOneEncoding) {
  const struct {
    const char *name;
    int subsampling;
  } samplings[] = {{"4:4:4", TJSAMP_444}, {"4:2:2", TJSAMP_422}, {"4:2:0", TJSAMP_420},
                   {"grey", TJSAMP_GRAY}, {"4:4:0", TJSAMP_440}, {"4:1:1", TJSAMP_411}};
  for (const auto &[name, subsampling] : samplings) {
    for (const auto &[width, height] :
         {std::pair{301, 203}, std::pair{64, 16}, std::pair{9, 300}}) {
      const auto planes = patterned_planes(width, height, subsampling);
      const auto expected =
          decoded(encoded_whole(planes, width, height, subsampling), width, height, subsampling);
      ASSERT_FALSE(expected.empty()) << name;
      for (const unsigned threads : {1U, 2U, 3U, 9U, 100U}) {
        const auto banded =
            encode_planes_in_bands(planes.data(), width, height, subsampling, 85, threads);
        ASSERT_TRUE(banded) << name << " " << width << "x" << height << ", " << threads;
        EXPECT_EQ(decoded(*banded, width, height, subsampling), expected)
            << name << " " << width << "x" << height << ", " << threads << " bands";
      }
    }
  }
}

TEST(SplitJpegEncoder, RefusesWhatItCannotEncode) {
  const auto planes = patterned_planes(64, 64, TJSAMP_420);
  EXPECT_FALSE(encode_planes_in_bands(nullptr, 64, 64, TJSAMP_420, 85, 2));
  EXPECT_FALSE(encode_planes_in_bands(planes.data(), 0, 64, TJSAMP_420, 85, 2));
  EXPECT_FALSE(encode_planes_in_bands(planes.data(), 64, 64, -1, 85, 2));
  EXPECT_FALSE(encode_planes_in_bands(planes.data(), 64, 64, TJ_NUMSAMP, 85, 2));
  EXPECT_FALSE(encode_planes_in_bands(planes.data(), 64, 64, TJSAMP_420, 85, 0));
}
