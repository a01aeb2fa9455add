#include "codec_files.hpp"
#include "codecs/jpeg_split_scan_decoder.hpp"
#include "codecs/jpeg_structure.hpp"
#include "codecs/parallel_runs.hpp"
#include "vips_image.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <turbojpeg.h>
#include <vector>
#include <vips/vips.h>

namespace {

// Noise over a ramp, different in each band: busy entropy-coded data with every kind of code,
// and a picture whose planes cannot be mixed up unnoticed.
Image busy_picture(int width, int height, int bands) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  std::vector<VipsImage *> planes;
  for (int b = 0; b < bands; ++b) {
    VipsImage *noise = nullptr;
    EXPECT_EQ(vips_gaussnoise(&noise, width, height, "sigma", 12.0 + 10.0 * b, "mean",
                              60.0 + 50.0 * b, "seed", 7 + b, nullptr),
              0);
    VipsImage *ramp = nullptr;
    EXPECT_EQ(vips_xyz(&ramp, width, height, nullptr), 0);
    VipsImage *x = nullptr;
    EXPECT_EQ(vips_extract_band(ramp, &x, 0, nullptr), 0);
    VipsImage *sum = nullptr;
    EXPECT_EQ(vips_add(noise, x, &sum, nullptr), 0);
    VipsImage *plane = nullptr;
    EXPECT_EQ(vips_linear1(sum, &plane, 1.0, -width / 2.0, nullptr), 0);
    planes.push_back(plane);
    for (VipsImage *used : {noise, ramp, x, sum}) {
      g_object_unref(used);
    }
  }
  VipsImage *joined = nullptr;
  EXPECT_EQ(vips_bandjoin(planes.data(), &joined, bands, nullptr), 0);
  VipsImage *out = nullptr;
  EXPECT_EQ(vips_cast_uchar(joined, &out, nullptr), 0);
  for (VipsImage *plane : planes) {
    g_object_unref(plane);
  }
  g_object_unref(joined);
  return Image(out);
}

struct Saving {
  bool subsampled = true; // 4:2:0, else 4:4:4 (grey pictures have one plane either way)
  bool own_tables = false;
  bool progressive = false;
  int restart_interval = 0;
};

std::string jpeg_of(VipsImage *image, const Saving &saving) {
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(
                image, &buffer, &length, "Q", 88, "subsample_mode",
                saving.subsampled ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF,
                "optimize_coding", saving.own_tables, "interlace", saving.progressive,
                "restart_interval", saving.restart_interval, nullptr),
            0)
      << vips_error_buffer();
  std::string bytes(static_cast<const char *>(buffer), length);
  g_free(buffer);
  return bytes;
}

// The D7100's camera preview: 6000 x 4000, 4:2:2, 2.3 MB without restart markers.
std::string camera_preview() {
  const std::string file = file_bytes(kFixtures / "preview-only" / "Nikon_D7100_NEF.NEF");
  const auto span = find_largest_embedded_jpeg(file);
  return span ? file.substr(span->start, span->size()) : std::string();
}

struct Picture {
  std::string name;
  std::string jpeg;
};

std::vector<Picture> pictures() {
  std::vector<Picture> found = {
      {"4:2:0, odd size", jpeg_of(busy_picture(801, 603, 3).get(), {})},
      {"4:4:4, own tables", jpeg_of(busy_picture(640, 480, 3).get(), {false, true})},
      {"grey", jpeg_of(busy_picture(700, 500, 1).get(), {})},
      {"restart markers every 3 MCUs",
       jpeg_of(busy_picture(500, 333, 3).get(), {true, false, false, 3})},
      {"restart markers every MCU",
       jpeg_of(busy_picture(300, 200, 1).get(), {true, false, false, 1})},
  };
  if (auto preview = camera_preview(); !preview.empty()) {
    found.push_back({"camera preview", std::move(preview)});
  }
  return found;
}

// libjpeg-turbo's own decoding at the same scale, as YUV planes in the same layout.
std::vector<unsigned char> libjpeg_planes(const std::string &jpeg, int eighths) {
  tjhandle decoder = tjInitDecompress();
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.data());
  EXPECT_EQ(
      tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling, &colorspace),
      0);
  const int out_width = (width * eighths + 7) / 8;
  const int out_height = (height * eighths + 7) / 8;
  std::vector<unsigned char> planes(tjBufSizeYUV2(out_width, 1, out_height, subsampling));
  EXPECT_EQ(
      tjDecompressToYUV2(decoder, bytes, jpeg.size(), planes.data(), out_width, 1, out_height, 0),
      0);
  tjDestroy(decoder);
  return planes;
}

// Where `jpeg`'s entropy-coded data starts and ends (the end-of-image marker).
std::pair<std::size_t, std::size_t> scan_data_of(const std::string &jpeg) {
  const std::size_t header = jpeg.find("\xFF\xDA");
  const std::size_t start = header + 2 +
                            ((static_cast<unsigned char>(jpeg[header + 2]) << 8) |
                             static_cast<unsigned char>(jpeg[header + 3]));
  return {start, jpeg.rfind("\xFF\xD9")};
}

// `jpeg` with its first restart marker `from` (FF D0..D7 in the scan data) made `to`; with
// `to` 0 the marker becomes a stuffed FF data byte.
std::string with_restart_marker_changed(std::string jpeg, unsigned char from, unsigned char to) {
  const std::size_t at =
      jpeg.find(std::string{'\xFF', static_cast<char>(from)}, scan_data_of(jpeg).first);
  EXPECT_NE(at, std::string::npos);
  jpeg[at + 1] = static_cast<char>(to);
  return jpeg;
}

} // namespace

// However the data is cut between threads, the joined decoding is the one run's, to the byte:
// a join at a wrong block, or a wrong DC shift, would show as a band of wrong blocks.
TEST(SplitScanDecoder, EverySplitDecodesExactlyWhatOneRunDecodes) {
  for (const Picture &picture : pictures()) {
    for (const int eighths : {1, 2, 3, 8}) {
      const auto whole = decode_reduced(picture.jpeg, eighths, 1);
      ASSERT_TRUE(whole) << picture.name << " at " << eighths << "/8";
      for (const unsigned threads : {2U, 3U, 7U}) {
        const auto split = decode_reduced(picture.jpeg, eighths, threads);
        ASSERT_TRUE(split) << picture.name << " at " << eighths << "/8, " << threads;
        EXPECT_TRUE(split->planes == whole->planes)
            << picture.name << " at " << eighths << "/8, " << threads << " threads";
      }
    }
  }
}

// The same picture as libjpeg-turbo's decoder gives: exactly at 1/8 (block means) and within
// rounding at full size; at 2/8 and 3/8 the two reduce by different inverse transforms, so
// only the mean difference is held to a level.
TEST(SplitScanDecoder, DecodesThePictureLibjpegTurboDecodes) {
  for (const Picture &picture : pictures()) {
    for (const int eighths : {1, 2, 3, 8}) {
      const auto ours = decode_reduced(picture.jpeg, eighths, 3);
      ASSERT_TRUE(ours) << picture.name;
      const auto theirs = libjpeg_planes(picture.jpeg, eighths);
      ASSERT_EQ(ours->planes.size(), theirs.size()) << picture.name << " at " << eighths;
      // Samples of the luma plane's padding past the picture are not compared: libjpeg-turbo
      // leaves them as they were, and the encoder does not show them.
      double total = 0;
      int largest = 0;
      std::size_t compared = 0;
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        const std::size_t luma =
            static_cast<std::size_t>(ours->plane_widths[0]) * ours->plane_heights[0];
        if (i < luma && (static_cast<int>(i % ours->plane_widths[0]) >= ours->width ||
                         static_cast<int>(i / ours->plane_widths[0]) >= ours->height)) {
          continue;
        }
        const int difference = std::abs(ours->planes[i] - theirs[i]);
        total += difference;
        largest = std::max(largest, difference);
        ++compared;
      }
      const double mean = total / static_cast<double>(compared);
      EXPECT_LT(mean, eighths == 1 || eighths == 8 ? 0.1 : 1.0)
          << picture.name << " at " << eighths;
      if (eighths == 1 || eighths == 8) {
        EXPECT_LE(largest, 2) << picture.name << " at " << eighths;
      }
    }
  }
}

TEST(SplitScanDecoder, LeavesWhatItDoesNotTakeToTheCaller) {
  const Image busy = busy_picture(640, 480, 3);
  const std::string plain = jpeg_of(busy.get(), {});
  const std::string restarting = jpeg_of(busy.get(), {true, false, false, 4});
  const auto [data_start, data_end] = scan_data_of(plain);
  const std::size_t middle = (data_start + data_end) / 2;
  const struct {
    const char *name;
    std::string jpeg;
  } cases[] = {
      {"progressive", jpeg_of(busy.get(), {true, false, true})},
      {"a restart marker out of turn", with_restart_marker_changed(restarting, 0xD3, 0xD5)},
      {"a restart marker missing", with_restart_marker_changed(restarting, 0xD3, 0x00)},
      {"data cut short", plain.substr(0, data_end - 2000) + "\xFF\xD9"},
      {"a stretch cut out of the middle", plain.substr(0, middle) + plain.substr(middle + 3000)},
      {"bytes added before the end",
       plain.substr(0, data_end) + std::string(40, '\x55') + plain.substr(data_end)},
      {"no end-of-image marker", plain.substr(0, data_end)},
      {"only the headers", plain.substr(0, data_start)},
      {"not a JPEG", "\xFF\xD8 not a jpeg"},
      {"empty", ""},
  };
  for (const auto &[name, jpeg] : cases) {
    for (const unsigned threads : {1U, 3U}) {
      EXPECT_FALSE(decode_reduced(jpeg, 2, threads)) << name << ", " << threads << " threads";
    }
  }
  EXPECT_TRUE(decode_reduced(plain, 2, 3)); // the pictures they were made from decode
  EXPECT_TRUE(decode_reduced(restarting, 2, 3));
  EXPECT_FALSE(decode_reduced(plain, 0, 1));
  EXPECT_FALSE(decode_reduced(plain, 9, 1));
}

// A part that throws (memory running out, say) fails the whole without stopping the others,
// so a decoding is refused rather than left with missing blocks.
TEST(RunOnThreads, RunsEveryPartAndTellsWhenOneThrew) {
  std::vector<int> ran(5, 0);
  EXPECT_TRUE(run_on_threads(5, [&](std::size_t t) { ran[t] = 1; }));
  EXPECT_EQ(ran, std::vector<int>(5, 1));

  std::vector<int> again(5, 0);
  EXPECT_FALSE(run_on_threads(5, [&](std::size_t t) {
    if (t == 3) {
      throw std::bad_alloc();
    }
    again[t] = 1;
  }));
  EXPECT_EQ(again, (std::vector<int>{1, 1, 1, 0, 1}));
}
