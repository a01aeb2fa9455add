#include "../../platform/temp_name.hpp"
#include "../../test_pictures.hpp"
#include "commands/previews/decode.hpp"
#include "platform/image_converter.hpp"
#include "platform/process_runner.hpp"
#include "platform/raw_preview_files.hpp"
#include "previews/extensions.hpp"
#include "previews/service.hpp"
#include "text/base64.hpp"
#include "text/path_names.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string jpeg_bytes_of(const DecodeResult &result) {
  EXPECT_TRUE(result.jpeg) << (result.error ? *result.error : "");
  if (!result.jpeg) {
    return {};
  }
  auto decoded = base64_decode(*result.jpeg);
  EXPECT_TRUE(std::holds_alternative<std::string>(decoded));
  return std::holds_alternative<std::string>(decoded) ? std::get<std::string>(decoded) : "";
}

std::pair<int, int> jpeg_dimensions(const std::string &jpeg) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *image = nullptr;
  if (vips_jpegload_buffer(const_cast<char *>(jpeg.data()), jpeg.size(), &image, nullptr) != 0) {
    vips_error_clear();
    return {0, 0};
  }
  const std::pair<int, int> size{image->Xsize, image->Ysize};
  g_object_unref(image);
  return size;
}

// A small, valid JPEG padded with a comment segment to exactly `size` bytes (size >= 700).
std::string jpeg_of_size(std::size_t size) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *image = nullptr;
  EXPECT_EQ(vips_gaussnoise(&image, 8, 8, nullptr), 0);
  VipsImage *bytes_image = nullptr;
  EXPECT_EQ(vips_cast_uchar(image, &bytes_image, nullptr), 0);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(bytes_image, &buffer, &length, "strip", TRUE, nullptr), 0);
  std::string jpeg(static_cast<const char *>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  g_object_unref(bytes_image);
  EXPECT_LE(jpeg.size() + 4, size);
  const std::size_t comment_length = size - jpeg.size() - 2; // includes its two length bytes
  std::string comment = "\xFF\xFE";
  comment.push_back(static_cast<char>(comment_length >> 8));
  comment.push_back(static_cast<char>(comment_length & 0xFF));
  comment.append(comment_length - 2, 'c');
  jpeg.insert(2, comment);
  EXPECT_EQ(jpeg.size(), size);
  EXPECT_TRUE(is_complete_jpeg(jpeg));
  return jpeg;
}

// A minimal DNG whose raw image has `channels` samples per pixel (LinearRaw, 8 bits) and whose
// only thumbnail is an uncompressed bitmap (of at most 3 channels, the most dcraw takes):
// `dcraw -e` names its file by the raw image's colours, stem + ".thumb.pgm" for 1 channel and
// ".thumb.pam" for 4, not as a JPEG.
std::string bitmap_thumbnail_dng(std::uint16_t channels) {
  constexpr std::uint32_t kThumbW = 32, kThumbH = 24, kRawW = 64, kRawH = 48;
  std::string out;
  const auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value; // value: a SHORT/LONG held inline, or an offset
  };
  const auto put_ifd = [&](std::vector<Entry> entries) {
    put16(entries.size());
    for (const Entry &e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      put32(e.value);
    }
    put32(0);
  };
  const std::uint32_t ifd0 = 8, ifd0_entries = 13, raw_entries = 10;
  const std::uint32_t raw_ifd = ifd0 + 2 + 12 * ifd0_entries + 4;
  const std::uint32_t strings = raw_ifd + 2 + 12 * raw_entries + 4;
  const std::uint32_t bits = strings + 16; // channels SHORTs of 8
  const std::uint32_t thumb = bits + 16;
  const std::uint16_t thumb_channels = channels > 3 ? 3 : channels;
  const std::uint32_t thumb_size = kThumbW * kThumbH * thumb_channels;
  const std::uint32_t raw = thumb + thumb_size;
  const std::uint32_t raw_size = kRawW * kRawH * channels;
  const std::uint32_t bits_value = channels > 2 ? bits : 8;
  const std::uint32_t thumb_bits_value = thumb_channels > 2 ? bits : 8;
  const std::uint32_t linear_raw = 34892, black_is_zero = 1, rgb = 2;
  out = std::string("II*\0", 4);
  put32(ifd0);
  put_ifd({{254, 4, 1, 1},
           {256, 4, 1, kThumbW},
           {257, 4, 1, kThumbH},
           {258, 3, thumb_channels, thumb_bits_value},
           {259, 3, 1, 1},
           {262, 3, 1, thumb_channels == 3 ? rgb : black_is_zero},
           {271, 2, 6, strings},
           {272, 2, 5, strings + 8},
           {273, 4, 1, thumb},
           {277, 3, 1, thumb_channels},
           {279, 4, 1, thumb_size},
           {330, 4, 1, raw_ifd},
           {50706, 1, 4, 0x00000401}}); // DNGVersion 1.4.0.0
  put_ifd({{254, 4, 1, 0},
           {256, 4, 1, kRawW},
           {257, 4, 1, kRawH},
           {258, 3, channels, bits_value},
           {259, 3, 1, 1},
           {262, 3, 1, linear_raw},
           {273, 4, 1, raw},
           {277, 3, 1, channels},
           {279, 4, 1, raw_size},
           {50711, 3, 1, 1}});
  out += std::string("Canon\0\0\0Test\0\0\0\0", 16);
  for (int i = 0; i < 8; ++i) {
    put16(8);
  }
  for (std::uint32_t i = 0; i < thumb_size + raw_size; ++i) {
    out.push_back(static_cast<char>((i * 7) & 0xFF));
  }
  return out;
}

// A noisy 640x480 JPEG of a few hundred kilobytes, large enough for every route, with a restart
// marker after every row of blocks as cameras write them: the decoder checks at each marker
// that the data before it held exactly its blocks.
std::string real_jpeg() {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *noise = nullptr;
  EXPECT_EQ(vips_gaussnoise(&noise, 640, 480, "mean", 128.0, "sigma", 40.0, nullptr), 0);
  VipsImage *bands = nullptr;
  VipsImage *three[] = {noise, noise, noise};
  EXPECT_EQ(vips_bandjoin(three, &bands, 3, nullptr), 0);
  VipsImage *bytes_image = nullptr;
  EXPECT_EQ(vips_cast_uchar(bands, &bytes_image, nullptr), 0);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(
      vips_jpegsave_buffer(bytes_image, &buffer, &length, "Q", 90, "restart_interval", 1, nullptr),
      0);
  std::string jpeg(static_cast<const char *>(buffer), length);
  g_free(buffer);
  g_object_unref(noise);
  g_object_unref(bands);
  g_object_unref(bytes_image);
  return jpeg;
}

// The offset where the last scan's entropy-coded data begins (a thumbnail in the metadata has
// scans of its own, before it).
std::size_t scan_data_start(const std::string &jpeg) {
  const auto sos = jpeg.rfind("\xFF\xDA");
  EXPECT_NE(sos, std::string::npos);
  const std::size_t length =
      (static_cast<unsigned char>(jpeg[sos + 2]) << 8U) | static_cast<unsigned char>(jpeg[sos + 3]);
  return sos + 2 + length;
}

// Damaged copies of `jpeg` whose markers all stay in place: bytes flipped inside the scan data,
// the data cut short before its end marker, a stray end marker in the middle of the data.
std::vector<std::pair<std::string, std::string>> damaged_copies(const std::string &jpeg) {
  const std::size_t data = scan_data_start(jpeg);
  const std::size_t middle = data + (jpeg.size() - data) / 2;
  std::string flipped = jpeg;
  for (std::size_t at = middle; at < middle + 4096; ++at) {
    // Never makes or unmakes a 0xFF, so the marker structure is unchanged.
    if (flipped[at] != '\xFF' && flipped[at - 1] != '\xFF' && (flipped[at] ^ 0x5A) != '\xFF') {
      flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    }
  }
  std::string cut = jpeg.substr(0, middle) + "\xFF\xD9";
  std::string stray = jpeg;
  stray.replace(middle, 2, "\xFF\xD9");
  return {{"flipped", flipped}, {"cut short", cut}, {"stray end marker", stray}};
}

// The name of a decode's working copy, "<prefix>/velmora_XXXXXX/<name>" (a private folder made
// by mkdtemp), or "" when `path` has another shape.
std::string name_in_private_folder(std::string_view path, std::string_view prefix) {
  const std::string folder = std::string(prefix) + "/velmora_";
  constexpr std::size_t kRandomPart = 6;
  if (path.substr(0, folder.size()) != folder || path.size() <= folder.size() + kRandomPart + 1 ||
      path[folder.size() + kRandomPart] != '/') {
    return {};
  }
  return std::string(path.substr(folder.size() + kRandomPart + 1));
}

bool fixtures_present() {
  return fs::exists(kNef) && fs::exists(kKissDng);
}

#define REQUIRE_FIXTURES()                                                                         \
  if (!fixtures_present()) {                                                                       \
    GTEST_SKIP() << "RAW fixtures not found in " << kFixtures;                                     \
  }

class DecodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto *dir : {&temp_, &work_}) {
      std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
      *dir = mkdtemp(pattern.data());
    }
    tools_.temp_dir = temp_;
  }
  void TearDown() override {
    // Whatever the route, no temporary file may be left behind.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(temp_)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "left in the temporary folder: " << ::testing::PrintToString(left);
    fs::remove_all(temp_);
    fs::remove_all(work_);
  }

  // The decode_raw_path record of the file at `path` as the bridge makes it: through the preview
  // service, the camera's preview found by the embedded scan first, then dcraw. A service of its
  // own each time, so that nothing comes from an earlier call's cache.
  DecodeResult decode(const fs::path &path) const {
    PreviewSettings settings;
    settings.tools = tools_;
    PreviewService service(settings);
    return decode_record(service, path.string());
  }

  // A copy of a fixture under a chosen name in the work folder.
  fs::path copy_as(const fs::path &fixture, const std::string &name) const {
    fs::copy_file(fixture, work_ / name);
    return work_ / name;
  }

  // A stand-in for dcraw: a shell script with the given body; "$last" is the last argument,
  // "$stem" the path without its extension. Each run appends its arguments to the log.
  std::string fake_dcraw(const std::string &body) const {
    const fs::path script = work_ / "fake-dcraw";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for last; do :; done\nstem=\"${last%.*}\"\n"
                          << "echo \"$*\" >> '" << (work_ / "runs.log").string() << "'\n"
                          << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  std::vector<std::string> fake_runs() const {
    std::vector<std::string> runs;
    std::ifstream in(work_ / "runs.log");
    for (std::string line; std::getline(in, line);) {
      runs.push_back(line);
    }
    return runs;
  }

  fs::path temp_;
  fs::path work_;
  DecodeTools tools_;
};

// --- damaged and unusual previews ------------------------------------------------------

// A bitmap thumbnail is written under a name chosen by its colours; whatever dcraw writes
// stays inside the decode's private folder and goes with it.
TEST_F(DecodeTest, BitmapThumbnailsLeaveNothingBehind) {
  for (const std::uint16_t channels : {1, 4}) {
    const auto dng = work_ / ("mono" + std::to_string(channels) + ".dng");
    write_file(dng, bitmap_thumbnail_dng(channels));
    // No JPEG thumbnail: the full decode or the failure text, both from the "dcraw" route.
    EXPECT_EQ(decode(dng).source, "dcraw") << channels;
    // TearDown: the temporary folder is empty.
  }
}

// The same photo through dcraw's thumbnail and through the embedded scan: a damaged preview
// is never returned, the next route is taken instead.
TEST_F(DecodeTest, DamagedPreviewsAreNotReturned) {
  std::vector<std::pair<std::string, std::string>> previews{{"made", real_jpeg()}};
  if (fixtures_present()) {
    previews.emplace_back("NEF preview", *extract_embedded_jpeg(kNef.string()).bytes);
  } else {
    std::cout << "RAW fixtures not found in " << kFixtures << ": a made JPEG only\n";
  }
  const std::string pad(4096, '\0');
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto &[name, good] : previews) {
    ASSERT_GT(good.size(), 100'000u) << name;
    ASSERT_TRUE(is_complete_jpeg(good)) << name;
    for (auto &[how, damaged] : damaged_copies(good)) {
      cases.emplace_back(name + ", " + how, std::move(damaged));
    }
  }
  for (const auto &[what, damaged] : cases) {
    ASSERT_GE(damaged.size(), 50'000u);
    EXPECT_FALSE(is_complete_jpeg(damaged)) << what;
    write_file(work_ / "damaged.jpg", damaged);
    const std::string dcraw_writes_the_damaged_thumbnail =
        "[ \"$1\" = -e ] && cat '" + (work_ / "damaged.jpg").string() + "' > \"$stem.thumb.jpg\"";
    tools_.dcraw = fake_dcraw(dcraw_writes_the_damaged_thumbnail + "; exit 0");

    // The damaged preview alone: every route fails.
    write_file(work_ / "photo.nef", pad + damaged + pad);
    auto result = decode(work_ / "photo.nef");
    EXPECT_FALSE(result.jpeg) << what;
    EXPECT_EQ(result.error, "dcraw could not decode this file (Embedded JPEG is damaged)") << what;
    EXPECT_EQ(fake_runs().size(), 2u) << what << ": the full decode was tried";

    // A smaller sound preview beside it is found by the embedded scan.
    const std::string small = jpeg_of_size(60'000);
    write_file(work_ / "photo.nef", pad + damaged + pad + small + pad);
    result = decode(work_ / "photo.nef");
    EXPECT_EQ(result.source, "embedded") << what;
    EXPECT_EQ(jpeg_bytes_of(result), small) << what;
    fs::remove(work_ / "runs.log");
  }
}

// --- the direct route --------------------------------------------------------------------

TEST_F(DecodeTest, NonRawFilesComeBackUnchanged) {
  const std::string bytes = "not really a jpeg \x01\x02\xFF";
  write_file(work_ / "photo.jpg", bytes);
  write_file(work_ / "README", bytes);
  write_file(work_ / "\xFF\xFEname.png", bytes);
  const std::pair<std::string, std::string> cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"README", "README"}, // no extension
      {"\xFF\xFEname.png", "\xEF\xBF\xBD\xEF\xBF\xBDname.png"},
  };
  for (const auto &[name, shown] : cases) {
    const auto json = to_json(decode(work_ / name)).dump();
    EXPECT_EQ(json, R"j({"jpeg":")j" + base64_encode(bytes) + R"j(","filename":")j" +
                        nlohmann::json(shown).get<std::string>() +
                        R"j(","source":"direct","error":null,"displayJpeg":null})j");
  }
}

TEST_F(DecodeTest, AMissingNonRawFileGivesTheIoErrorText) {
  EXPECT_EQ(
      to_json(decode(work_ / "gone.png")).dump(),
      R"j({"jpeg":null,"filename":"gone.png","source":"direct","error":"No such file or directory (os error 2)","displayJpeg":null})j");
}

TEST_F(DecodeTest, FifosAndDevicesAreRefusedWithoutWaitingOrReading) {
  ASSERT_EQ(mkfifo((work_ / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((work_ / "pipe.nef").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {work_ / "pipe.png",
       R"j({"jpeg":null,"filename":"pipe.png","source":"direct","error":"Not a regular file","displayJpeg":null})j"},
      {work_ / "pipe.nef",
       R"j({"jpeg":null,"filename":"pipe.nef","source":"error","error":"Not a regular file","displayJpeg":null})j"},
      {"/dev/zero",
       R"j({"jpeg":null,"filename":"zero","source":"direct","error":"Not a regular file","displayJpeg":null})j"},
  };
  for (const auto &[path, json] : cases) {
    EXPECT_EQ(to_json(decode(path)).dump(), json) << path;
  }
}

TEST(DecodeResultJson, DirectTextEqualsTheSerializedRecord) {
  const DecodeResult cases[] = {
      {base64_encode("\xFF\xD8\xFF preview"), "IMG_0001.CR3", "dcraw", std::nullopt, std::nullopt},
      {std::nullopt, "na\"me\\with\nescapes \xEF\xBF\xBD.nef", "error",
       "No such file or directory (os error 2)", std::nullopt},
      {std::string(), "", "direct", std::nullopt, std::nullopt},
      {base64_encode("full"), "big.nef", "dcraw", std::nullopt, base64_encode("reduced")},
  };
  for (const auto &result : cases) {
    EXPECT_EQ(to_json_text(result), to_json(result).dump());
  }
}

TEST(DecodePaths, LastComponentAndExtension) {
  const std::pair<const char *, const char *> names[] = {
      {"/a/b/photo.NEF", "photo.NEF"},
      {"photo.nef", "photo.nef"},
      {"/a/dir/", "dir"},
      {"/", ""},
      {"a/..", ""},
      {"./x.cr2", "x.cr2"},
      {"", ""},
  };
  for (const auto &[path, name] : names) {
    EXPECT_EQ(last_component(path), name) << path;
  }
  EXPECT_EQ(lowered_extension("IMG_1.CR2"), "cr2");
  EXPECT_EQ(lowered_extension(".hidden"), "");
  EXPECT_EQ(lowered_extension("name."), "");
  EXPECT_EQ(lowered_extension("a.b.ARW"), "arw");
}

// --- the RAW route: the embedded scan, then the real dcraw ------------------------------------

// A camera's preview is found by the embedded scan; dcraw is never started for it.
TEST_F(DecodeTest, TheScanFindsTheCamerasPreviewWithoutDcraw) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("exit 0");
  const std::pair<fs::path, std::size_t> cases[] = {
      {kNef, 2'000'000}, {kCr2, 250'000}, {kArw, 1'000'000}};
  for (const auto &[fixture, at_least] : cases) {
    const auto result = decode(fixture);
    EXPECT_EQ(result.source, "embedded") << fixture;
    EXPECT_EQ(result.filename, fixture.filename().string());
    EXPECT_FALSE(result.error);
    const std::string jpeg = jpeg_bytes_of(result);
    EXPECT_GT(jpeg.size(), at_least) << fixture;
    EXPECT_TRUE(is_complete_jpeg(jpeg)) << fixture;
  }
  EXPECT_EQ(jpeg_dimensions(jpeg_bytes_of(decode(kNef))), (std::pair{6000, 4000}));
  EXPECT_TRUE(fake_runs().empty());
}

// A camera preview more than a quarter larger than a full decode comes with a copy reduced
// for the screen (in the DCT domain: 3/8 of 6000 pixels), the same picture unturned; smaller
// previews and full decodes come alone.
TEST_F(DecodeTest, LargeCameraPreviewsComeWithADisplayCopy) {
  REQUIRE_FIXTURES();
  const std::pair<fs::path, std::optional<std::pair<int, int>>> cases[] = {
      {kNef, std::pair{2250, 1500}}, // 6000 x 4000
      {kCr2, std::nullopt},          // 2784 x 1856, served as it is
      {kArw, std::nullopt},          // 1616 x 1080
      {kCr3, std::nullopt},          // the embedded route, 1620 x 1080
      {kKissDng, std::nullopt},      // the full decode, already 2400 x 1600
  };
  for (const auto &[fixture, display] : cases) {
    const auto result = decode(fixture);
    ASSERT_TRUE(result.jpeg) << fixture;
    ASSERT_EQ(result.display_jpeg.has_value(), display.has_value()) << fixture;
    if (!display) {
      continue;
    }
    auto copy = base64_decode(*result.display_jpeg);
    ASSERT_TRUE(std::holds_alternative<std::string>(copy));
    EXPECT_EQ(jpeg_dimensions(std::get<std::string>(copy)), *display) << fixture;
    const std::string text = to_json_text(result);
    EXPECT_NE(text.find(",\"displayJpeg\":\"" + result.display_jpeg->substr(0, 64)),
              std::string::npos);
  }
}

// dcraw 9.28 writes a corrupt thumbnail and an all-black developed image for Canon CR3; it is
// never asked, and the camera's embedded preview is shown.
TEST_F(DecodeTest, Cr3ShowsTheEmbeddedPreviewAndNeverRunsDcraw) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("exit 0");
  for (const auto &fixture : {kCr3, kCr3Small}) {
    const auto result = decode(fixture);
    EXPECT_EQ(result.source, "embedded") << fixture;
    const std::string jpeg = jpeg_bytes_of(result);
    EXPECT_EQ(jpeg, extract_embedded_jpeg(fixture.string()).bytes);
    EXPECT_EQ(jpeg_dimensions(jpeg), (std::pair{1620, 1080})) << fixture;
  }
  EXPECT_TRUE(fake_runs().empty());
}

TEST_F(DecodeTest, FullDecodeRouteGivesA2400PixelJpeg) {
  REQUIRE_FIXTURES();
  const auto result = decode(kKissDng);
  EXPECT_EQ(result.source, "dcraw");
  const std::string jpeg = jpeg_bytes_of(result);
  // dcraw develops 1734 x 1156; the long side is resampled to 2400.
  EXPECT_EQ(jpeg_dimensions(jpeg), (std::pair{2400, 1600}));
}

// Rewrites the IFD0 orientation tag of a little-endian TIFF-based file.
void set_orientation(const fs::path &path, std::uint16_t orientation) {
  std::string bytes = read_file(path);
  ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  const std::size_t ifd = u16(4) | (static_cast<std::size_t>(u16(6)) << 16);
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    if (u16(entry) == 0x0112) {
      bytes[entry + 8] = static_cast<char>(orientation);
      bytes[entry + 9] = 0;
      write_file(path, bytes);
      return;
    }
  }
  FAIL() << "no orientation tag in IFD0";
}

TEST_F(DecodeTest, FullDecodeLeavesThePreviewUnturned) {
  REQUIRE_FIXTURES();
  const fs::path turned = copy_as(kKissDng, "turned.dng");
  fs::permissions(turned, fs::perms::owner_read | fs::perms::owner_write);
  set_orientation(turned, 6);
  // dcraw itself now reads the file as portrait ...
  const auto identify = run_process({"dcraw", "-i", "-v", turned.string()});
  ASSERT_NE(identify.stdout_data.find("Output size: 1156 x 1734"), std::string::npos)
      << identify.stdout_data;
  // ... but the preview keeps the sensor's orientation; the UI turns it once.
  const auto result = decode(turned);
  EXPECT_EQ(result.source, "dcraw");
  EXPECT_EQ(jpeg_dimensions(jpeg_bytes_of(result)), (std::pair{2400, 1600}));
}

TEST_F(DecodeTest, EveryRouteFailingGivesWhatDcrawSaid) {
  REQUIRE_FIXTURES();
  // A VC-5 DNG that dcraw cannot decode and that embeds no JPEG: dcraw is installed, so what
  // it said of the file is the reason, with the file's own name.
  const fs::path gopro = copy_as(kGoPro, "GOPR0024.dng");
  EXPECT_EQ(
      to_json(decode(gopro)).dump(),
      R"j({"jpeg":null,"filename":"GOPR0024.dng","source":"dcraw","error":"dcraw could not decode this file: Cannot decode file GOPR0024.dng","displayJpeg":null})j");
}

TEST_F(DecodeTest, AMissingRawFileRunsNoProgram) {
  tools_.dcraw = fake_dcraw("exit 0");
  EXPECT_EQ(
      to_json(decode(work_ / "gone.NEF")).dump(),
      R"j({"jpeg":null,"filename":"gone.NEF","source":"error","error":"No such file or directory (os error 2)","displayJpeg":null})j");
  EXPECT_TRUE(fake_runs().empty());
}

TEST_F(DecodeTest, WithoutDcrawTheEmbeddedJpegIsUsed) {
  REQUIRE_FIXTURES();
  tools_.dcraw = "velmora-no-such-dcraw";
  const auto result = decode(kNef);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(result).size(), 2'287'892u);

  std::string small_preview = "RAW" + jpeg_of_size(30'000) + "data";
  write_file(work_ / "small.nef", small_preview);
  EXPECT_EQ(
      to_json(decode(work_ / "small.nef")).dump(),
      R"j({"jpeg":null,"filename":"small.nef","source":"dcraw","error":"dcraw not available or failed. Install: sudo apt install dcraw. (Embedded JPEG too small)","displayJpeg":null})j");
}

TEST_F(DecodeTest, WithoutAWorkingCopyNoProgramRuns) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("exit 0");
  tools_.temp_dir = work_ / "no-such-folder";
  const auto result = decode(kNef);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(result).size(), 2'287'892u);

  write_file(work_ / "plain.arw", std::string(5000, 'x'));
  EXPECT_EQ(
      to_json(decode(work_ / "plain.arw")).dump(),
      R"j({"jpeg":null,"filename":"plain.arw","source":"dcraw","error":"No embedded JPEG found","displayJpeg":null})j");
  EXPECT_TRUE(fake_runs().empty());
}

// A thumbnail must hold more than 1000 bytes; otherwise the full decode still runs.
TEST_F(DecodeTest, ThumbnailPickUpNeedsMoreThan1000Bytes) {
  write_file(work_ / "photo.nef", "no preview in here");
  for (const std::size_t size : {1000u, 1001u}) {
    for (const std::string name : {".thumb.jpg", ".jpg"}) {
      fs::remove(work_ / "runs.log");
      const std::string thumb = jpeg_of_size(size);
      write_file(work_ / "thumb", thumb);
      tools_.dcraw = fake_dcraw("[ \"$1\" = -e ] && cat '" + (work_ / "thumb").string() +
                                "' > \"$stem" + name + "\"; exit 0");
      const auto result = decode(work_ / "photo.nef");
      const auto runs = fake_runs();
      if (size == 1001) {
        EXPECT_EQ(result.source, "dcraw") << name;
        EXPECT_EQ(jpeg_bytes_of(result), thumb) << name;
        EXPECT_EQ(runs.size(), 1u) << name;
      } else {
        EXPECT_EQ(result.error, "dcraw could not decode this file (No embedded JPEG found)")
            << name;
        ASSERT_EQ(runs.size(), 2u) << name;
        // The develop: a TIFF on standard output, unturned, with PPG interpolation.
        EXPECT_EQ(runs[1].substr(0, 19), "-T -w -c -t 0 -q 2 ") << name;
      }
    }
  }
}

TEST_F(DecodeTest, WorkingCopyIsALinkNamedWithTheLowerCaseExtension) {
  write_file(work_ / "PHOTO.NEF", "raw");
  tools_.dcraw = fake_dcraw("readlink \"$last\" >> '" + (work_ / "runs.log").string() + "'");
  decode(work_ / "PHOTO.NEF");
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u); // two runs, each logging its arguments and the link target
  EXPECT_TRUE(
      is_temp_name(name_in_private_folder(runs[0], "-e " + temp_.string()), "velmora_", ".nef"))
      << runs[0];
  EXPECT_EQ(runs[1], (work_ / "PHOTO.NEF").string());
}

// A file the scan finds no preview in goes to dcraw; a hung run is killed and the file still
// answers. One with a camera preview never waits for dcraw.
TEST_F(DecodeTest, AHungDecoderIsKilledAndTheFileStillAnswers) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("sleep 30");
  tools_.dcraw_timeout = 300ms;
  write_file(work_ / "photo.nef", "no preview in here");
  auto started = std::chrono::steady_clock::now();
  auto result = decode(work_ / "photo.nef");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_FALSE(result.jpeg);
  EXPECT_EQ(result.source, "dcraw");
  EXPECT_EQ(fake_runs().size(), 2u);

  fs::remove(work_ / "runs.log");
  started = std::chrono::steady_clock::now();
  result = decode(kNef);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_TRUE(fake_runs().empty());
}

TEST_F(DecodeTest, DcrawGivesWayToTheWindow) {
  // Each run logs its niceness once it has settled (field 19 of its stat line).
  tools_.dcraw = fake_dcraw("sleep 0.2; cut -d' ' -f19 /proc/$$/stat >> '" +
                            (work_ / "runs.log").string() + "'");
  write_file(work_ / "photo.nef", "no preview in here");
  decode(work_ / "photo.nef");
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u); // two runs, each logging its arguments and its niceness
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(std::stoi(runs[1]), std::min(ours + 5, 19));
  EXPECT_EQ(std::stoi(runs[3]), std::min(ours + 5, 19));
}

TEST_F(DecodeTest, ConcurrentDecodesEachGetTheirOwnPreview) {
  REQUIRE_FIXTURES();
  const std::vector<fs::path> fixtures = {kNef, kCr2, kArw, kCr3, kCr3Small, kLgDng};
  std::vector<std::string> expected;
  for (const auto &fixture : fixtures) {
    expected.push_back(*decode(fixture).jpeg);
  }
  constexpr std::size_t kCalls = 16;
  std::vector<std::future<DecodeResult>> calls;
  for (std::size_t i = 0; i < kCalls; ++i) {
    const fs::path fixture = fixtures[i % fixtures.size()];
    calls.push_back(std::async(std::launch::async, [&, fixture] { return decode(fixture); }));
  }
  for (std::size_t i = 0; i < kCalls; ++i) {
    const auto result = calls[i].get();
    EXPECT_EQ(result.filename, fixtures[i % fixtures.size()].filename().string());
    EXPECT_EQ(result.jpeg, expected[i % fixtures.size()]) << result.filename;
  }
}

// --- decode_raw_bytes ----------------------------------------------------------------------

// The decode_raw_bytes command's record, as the bridge makes it.
PreviewSettings settings_with(const DecodeTools &tools) {
  PreviewSettings settings;
  settings.tools = tools;
  return settings;
}

DecodeResult sent_bytes(const std::string &filename, const std::string &data_base64,
                        const DecodeTools &tools) {
  PreviewService service(settings_with(tools));
  return decode_bytes_record(service, filename, data_base64);
}

TEST_F(DecodeTest, BytesThatAreNotBase64CreateNoFile) {
  EXPECT_EQ(
      to_json(sent_bytes("photo.nef", "abc!", tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"Invalid symbol 33, offset 3.","displayJpeg":null})j");
  EXPECT_EQ(
      to_json(sent_bytes("photo.nef", "abc", tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"Invalid padding.","displayJpeg":null})j");
}

TEST_F(DecodeTest, BytesGoThroughThePipelineLikeAPath) {
  REQUIRE_FIXTURES();
  PreviewService service(settings_with(tools_));
  const auto from_path = decode_record(service, kNef.string());
  const auto from_bytes = sent_bytes("D7100.NEF", base64_encode(read_file(kNef)), tools_);
  EXPECT_EQ(from_bytes.source, from_path.source);
  EXPECT_EQ(from_bytes.filename, "D7100.NEF");
  EXPECT_EQ(from_bytes.jpeg, from_path.jpeg);
  // The pipeline runs whatever the extension: a JPEG sent as bytes is not returned directly
  // (and its ".jpg" working copy is never mistaken for a thumbnail).
  const std::string jpeg = jpeg_of_size(60'000);
  const auto from_jpeg = sent_bytes("photo.jpg", base64_encode(jpeg), tools_);
  EXPECT_EQ(from_jpeg.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(from_jpeg), jpeg);
  EXPECT_EQ(
      to_json(sent_bytes("notes.jpg", base64_encode("plain text"), tools_)).dump(),
      R"j({"jpeg":null,"filename":"notes.jpg","source":"dcraw","error":"dcraw could not decode this file: Unexpected end of file","displayJpeg":null})j");
}

TEST_F(DecodeTest, BytesWithoutExtensionUseANameWithoutOne) {
  tools_.dcraw = fake_dcraw("readlink \"$last\" >> '" + (work_ / "runs.log").string() + "'");
  const auto result = sent_bytes("photo", base64_encode("raw bytes"), tools_);
  EXPECT_EQ(result.filename, "photo");
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_TRUE(
      is_temp_name(name_in_private_folder(runs[0], "-e " + temp_.string()), "velmora_", "."))
      << runs[0];
  EXPECT_TRUE(is_temp_name(runs[1], temp_.string() + "/velmora_", "")) << runs[1];
}

TEST_F(DecodeTest, AnUnwritableUploadGivesTheIoErrorText) {
  tools_.temp_dir = work_ / "no-such-folder";
  EXPECT_EQ(
      to_json(sent_bytes("photo.nef", base64_encode("raw"), tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"No such file or directory (os error 2)","displayJpeg":null})j");
}

// --- check_dcraw ---------------------------------------------------------------------------

TEST(CheckDcraw, FindsTheInstalledDecoder) {
  EXPECT_TRUE(check_dcraw()) << "dcraw must be installed for these tests";
  DecodeTools missing;
  missing.dcraw = "velmora-no-such-dcraw";
  EXPECT_FALSE(check_dcraw(missing));
  DecodeTools no_which;
  no_which.which = "velmora-no-such-which";
  EXPECT_FALSE(check_dcraw(no_which));
}

} // namespace
