/*
 * Runs the photo decoder from a path or from base64 bytes to its JSON record and checks each route
 * it can take. Other files come back directly; raw files go to dcraw for the camera's thumbnail,
 * then for a full decode, and last to a search for an embedded JPEG. The fixture gives each test
 * one folder for the decoder's temporary files and one for inputs, and points `tools_` at the
 * first. Tests that need a hung, missing or logging decoder replace dcraw in `tools_` before the
 * call, usually with a script whose log shows what ran.
 */
#include "../platform/temp_name.hpp"
#include "commands/base64.hpp"
#include "commands/decode.hpp"
#include "commands/embedded_jpeg.hpp"
#include "platform/image_converter.hpp"
#include "platform/process_runner.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The paths below are built from this one at start-up, in order of definition, so it has to stay
// first.
const fs::path kFixtures = VELMORA_FIXTURES_DIR;
const fs::path kNef = kFixtures / "preview-only" / "Nikon_D7100_NEF.NEF";
const fs::path kCr2 = kFixtures / "preview-only" / "Canon_EOS-1Ds-Mark-III_CR2.CR2";
const fs::path kArw = kFixtures / "preview-only" / "Sony_SLT-A55V_ARW.ARW";
const fs::path kCr3 = kFixtures / "preview-only" / "Canon_EOS-R6_Canon-R6-pruned.CR3";
const fs::path kCr3Small = kFixtures / "preview-only" / "Canon_EOS-R6_canon-r6.cr3";
const fs::path kKissDng = kFixtures / "Canon_EOS-Kiss-X4_colorchart.dng";
const fs::path kLgDng = kFixtures / "LG_LG-H815_sample_1mp.dng";
const fs::path kGoPro = kFixtures / "GoPro_HERO6-Black_GOPR0024.GPR";

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so the file is flushed and closed before the function returns and a
// decoder started next sees the full content. An existing file is replaced.
void write_file(const fs::path &path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Uses EXPECT checks because the ASSERT macros can only be used in functions returning void. A
// missing or undecodable JPEG fails the test and yields an empty string, so the caller's later
// checks run on that.
std::string jpeg_bytes_of(const DecodeResult &result) {
  EXPECT_TRUE(result.jpeg) << (result.error ? *result.error : "");
  if (!result.jpeg) {
    return {};
  }
  auto decoded = base64_decode(*result.jpeg);
  EXPECT_TRUE(std::holds_alternative<std::string>(decoded));
  return std::holds_alternative<std::string>(decoded) ? std::get<std::string>(decoded) : "";
}

// Has libvips open the JPEG, which is stricter than reading the frame header. Bytes it cannot load
// give {0, 0}, a size no test expects, and its error buffer is cleared so that the text does not
// linger into later calls.
std::pair<int, int> jpeg_dimensions(const std::string &jpeg) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *image = nullptr;
  // libvips reads from the caller's buffer without copying it, so `jpeg` must outlive the image;
  // it does, as the image is released before the return.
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
  // The noise image holds floating-point pixels; the cast brings them to the 8 bits that JPEG
  // stores.
  EXPECT_EQ(vips_cast_uchar(image, &bytes_image, nullptr), 0);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(bytes_image, &buffer, &length, "strip", TRUE, nullptr), 0);
  std::string jpeg(static_cast<const char *>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  g_object_unref(bytes_image);
  // The comment segment needs at least four bytes, two for the marker and two for the length. The
  // subtraction below is unsigned, so a smaller `size` would wrap round.
  EXPECT_LE(jpeg.size() + 4, size);
  // With an encoded size of 600 and a target of 1000 this is 398: two marker bytes, two length
  // bytes and 396 filler bytes add exactly 400. The length field has 16 bits, which limits the
  // padding to 65,537 bytes.
  const std::size_t comment_length = size - jpeg.size() - 2; // includes its two length bytes
  std::string comment = "\xFF\xFE";
  comment.push_back(static_cast<char>(comment_length >> 8));
  comment.push_back(static_cast<char>(comment_length & 0xFF));
  comment.append(comment_length - 2, 'c');
  // The segment goes right after the two-byte start-of-image marker, which must remain first in
  // the file.
  jpeg.insert(2, comment);
  EXPECT_EQ(jpeg.size(), size);
  EXPECT_TRUE(is_complete_jpeg(jpeg));
  return jpeg;
}

// Takes one file from each of the two fixture folders as a sign that the collection is there.
bool fixtures_present() {
  return fs::exists(kNef) && fs::exists(kKissDng);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper it
// would not end the test body. SetUp and TearDown still run for a skipped test.
#define REQUIRE_FIXTURES()                                                                         \
  if (!fixtures_present()) {                                                                       \
    GTEST_SKIP() << "RAW fixtures not found in " << kFixtures;                                     \
  }

// Keeps the decoder's temporary folder apart from the folder for inputs, the fake script and its
// log. Only then can TearDown demand that `temp_` is empty, which makes every test of this class a
// check for leftover files as well.
class DecodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto *dir : {&temp_, &work_}) {
      // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
      // string and not a constant.
      std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
      *dir = mkdtemp(pattern.data());
    }
    tools_.temp_dir = temp_;
  }
  void TearDown() override {
    // Whatever the route, no temporary file may be left behind.
    std::vector<std::string> left;
    // The names are collected before anything is deleted, so that a failure can list them.
    for (const auto &entry : fs::directory_iterator(temp_)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "left in the temporary folder: " << ::testing::PrintToString(left);
    fs::remove_all(temp_);
    fs::remove_all(work_);
  }

  // A copy of a fixture under a chosen name in the work folder.
  fs::path copy_as(const fs::path &fixture, const std::string &name) const {
    // The copy throws if the target exists, so a test has to choose a new name for each one.
    fs::copy_file(fixture, work_ / name);
    return work_ / name;
  }

  // A stand-in for dcraw: a shell script with the given body; "$last" is the last argument,
  // "$stem" the path without its extension. Each run appends its arguments to the log.
  std::string fake_dcraw(const std::string &body) const {
    // The name is fixed, so a second call replaces the script but the log goes on growing. It also
    // has no space in it, which the niceness test relies on when it splits the process's stat line
    // into fields.
    const fs::path script = work_ / "fake-dcraw";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for last; do :; done\nstem=\"${last%.*}\"\n"
                          << "echo \"$*\" >> '" << (work_ / "runs.log").string() << "'\n"
                          << body << "\n";
    // The stream above is a temporary and already closed here, so the script is complete before it
    // is made executable.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  // Returns the log line by line. A missing log gives an empty list, which is how tests show that
  // no program was started; a script body that writes to the log adds lines of its own after each
  // line of arguments.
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

// --- the direct route --------------------------------------------------------------------

TEST_F(DecodeTest, NonRawFilesComeBackUnchanged) {
  // The content is deliberately no image and includes bytes outside ASCII: the direct route passes
  // on what it reads without checking it.
  const std::string bytes = "not really a jpeg \x01\x02\xFF";
  write_file(work_ / "photo.jpg", bytes);
  write_file(work_ / "README", bytes);
  write_file(work_ / "\xFF\xFEname.png", bytes);
  // Each pair is the name on disk and the name in the record. JSON text must be valid UTF-8, so
  // the bytes FF and FE are each shown as U+FFFD, which is EF BF BD; the file is still opened by
  // its real name.
  const std::pair<std::string, std::string> cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"README", "README"}, // no extension
      {"\xFF\xFEname.png", "\xEF\xBF\xBD\xEF\xBF\xBDname.png"},
  };
  for (const auto &[name, shown] : cases) {
    const auto json = to_json(decode_raw_path((work_ / name).string(), tools_)).dump();
    EXPECT_EQ(json, R"j({"jpeg":")j" + base64_encode(bytes) + R"j(","filename":")j" +
                        nlohmann::json(shown).get<std::string>() +
                        R"j(","source":"direct","error":null,"displayJpeg":null})j");
  }
}

// For a name without a raw extension a failed read still reports the source "direct"; the same
// failure on a raw name reports "error".
TEST_F(DecodeTest, AMissingNonRawFileGivesTheIoErrorText) {
  EXPECT_EQ(
      to_json(decode_raw_path((work_ / "gone.png").string(), tools_)).dump(),
      R"j({"jpeg":null,"filename":"gone.png","source":"direct","error":"No such file or directory (os error 2)","displayJpeg":null})j");
}

// Opening a FIFO for reading waits until a writer appears, and /dev/zero never ends. The file type
// must therefore be checked before any blocking open or read, or this test would hang.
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
    EXPECT_EQ(to_json(decode_raw_path(path, tools_)).dump(), json) << path;
  }
}

// There are two ways to produce the JSON, and they must agree byte for byte. The rows cover what
// can differ: escaped quotes, backslashes and newlines, an absent JPEG (null) against an empty one
// (""), and a display copy.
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

// A trailing slash is ignored, while "/" and a final ".." have no name and give an empty string.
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
  // The extension comes back in lower case and without its dot. A leading dot starts a hidden name
  // and a trailing one has nothing after it, so both give an empty extension.
  EXPECT_EQ(lowered_extension("IMG_1.CR2"), "cr2");
  EXPECT_EQ(lowered_extension(".hidden"), "");
  EXPECT_EQ(lowered_extension("name."), "");
  EXPECT_EQ(lowered_extension("a.b.ARW"), "arw");
}

// --- the RAW pipeline with the real dcraw ----------------------------------------------------

TEST_F(DecodeTest, ThumbnailRouteReturnsTheCamerasPreview) {
  REQUIRE_FIXTURES();
  // The minimum sizes tell the large camera preview from a small thumbnail, which would also be a
  // complete JPEG.
  const std::pair<fs::path, std::size_t> cases[] = {
      {kNef, 2'000'000}, {kCr2, 250'000}, {kArw, 1'000'000}};
  for (const auto &[fixture, at_least] : cases) {
    const auto result = decode_raw_path(fixture.string(), tools_);
    EXPECT_EQ(result.source, "dcraw") << fixture;
    EXPECT_EQ(result.filename, fixture.filename().string());
    EXPECT_FALSE(result.error);
    const std::string jpeg = jpeg_bytes_of(result);
    EXPECT_GT(jpeg.size(), at_least) << fixture;
    EXPECT_TRUE(is_complete_jpeg(jpeg)) << fixture;
  }
  EXPECT_EQ(jpeg_dimensions(jpeg_bytes_of(decode_raw_path(kNef.string(), tools_))),
            (std::pair{6000, 4000}));
}

// A camera preview larger than a full decode comes with a copy reduced to 2400 pixels on the
// long side, the same picture unturned; smaller previews and full decodes come alone.
TEST_F(DecodeTest, LargeCameraPreviewsComeWithADisplayCopy) {
  REQUIRE_FIXTURES();
  // The long side sets the scale: 6000 x 4000 shrinks by 0.4 to 2400 x 1600, and 5616 x 3744 by
  // about 0.427 to the same size.
  const std::pair<fs::path, std::optional<std::pair<int, int>>> cases[] = {
      {kNef, std::pair{2400, 1600}}, // 6000 x 4000
      {kCr2, std::pair{2400, 1600}}, // 5616 x 3744
      {kArw, std::nullopt},          // 1616 x 1080
      {kCr3, std::nullopt},          // the embedded route, 1620 x 1080
      {kKissDng, std::nullopt},      // the full decode, already 2400 x 1600
  };
  for (const auto &[fixture, display] : cases) {
    const auto result = decode_raw_path(fixture.string(), tools_);
    ASSERT_TRUE(result.jpeg) << fixture;
    // Checked with ASSERT because the code below dereferences the copy. Rows that expect none end
    // at the `continue`.
    ASSERT_EQ(result.display_jpeg.has_value(), display.has_value()) << fixture;
    if (!display) {
      continue;
    }
    auto copy = base64_decode(*result.display_jpeg);
    ASSERT_TRUE(std::holds_alternative<std::string>(copy));
    EXPECT_EQ(jpeg_dimensions(std::get<std::string>(copy)), *display) << fixture;
    const std::string text = to_json_text(result);
    // The first 64 characters are enough to show that the copy stands under its own key in the
    // text and was not mixed up with the full preview.
    EXPECT_NE(text.find(",\"displayJpeg\":\"" + result.display_jpeg->substr(0, 64)),
              std::string::npos);
  }
}

// dcraw 9.28 writes a corrupt thumbnail and an all-black developed image for Canon CR3;
// neither may be shown, and the camera's embedded preview is found instead.
TEST_F(DecodeTest, Cr3FallsThroughBrokenDcrawOutputToTheEmbeddedPreview) {
  REQUIRE_FIXTURES();
  for (const auto &fixture : {kCr3, kCr3Small}) {
    const auto result = decode_raw_path(fixture.string(), tools_);
    EXPECT_EQ(result.source, "embedded") << fixture;
    const std::string jpeg = jpeg_bytes_of(result);
    // Comparing with a direct call of the extractor shows that the pipeline passes its bytes on
    // unaltered.
    EXPECT_EQ(jpeg, extract_embedded_jpeg(fixture.string()).bytes);
    EXPECT_EQ(jpeg_dimensions(jpeg), (std::pair{1620, 1080})) << fixture;
  }
}

TEST_F(DecodeTest, FullDecodeRouteGivesA2400PixelJpeg) {
  REQUIRE_FIXTURES();
  const auto result = decode_raw_path(kKissDng.string(), tools_);
  EXPECT_EQ(result.source, "dcraw");
  const std::string jpeg = jpeg_bytes_of(result);
  // dcraw develops 1734 x 1156; the long side is resampled to 2400.
  EXPECT_EQ(jpeg_dimensions(jpeg), (std::pair{2400, 1600}));
}

// Rewrites the IFD0 orientation tag of a little-endian TIFF-based file.
void set_orientation(const fs::path &path, std::uint16_t orientation) {
  std::string bytes = read_file(path);
  ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
  // Joins two bytes, low byte first, so 12 01 becomes 0x0112. The casts to unsigned char keep
  // bytes of 0x80 and above from turning negative.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  // The 32-bit offset of the first directory is at byte 4 and is put together from two 16-bit
  // halves.
  const std::size_t ifd = u16(4) | (static_cast<std::size_t>(u16(6)) << 16);
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // The entries follow the two-byte count and take 12 bytes each, with the value 8 bytes in. For
    // a directory at offset 8, entry 3 starts at 8 + 2 + 36 = 46 and its value at 54.
    const std::size_t entry = ifd + 2 + i * 12;
    if (u16(entry) == 0x0112) {
      bytes[entry + 8] = static_cast<char>(orientation);
      // The high byte is set to zero, so the helper only suits values below 256; orientations run
      // from 1 to 8.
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
  // The copy takes over the fixture's permissions, so write access is granted before the tag is
  // changed.
  fs::permissions(turned, fs::perms::owner_read | fs::perms::owner_write);
  set_orientation(turned, 6);
  // dcraw itself now reads the file as portrait ...
  const auto identify = run_process({"dcraw", "-i", "-v", turned.string()});
  // Without this check the test could pass on an unchanged tag, because the picture was landscape
  // to begin with.
  ASSERT_NE(identify.stdout_data.find("Output size: 1156 x 1734"), std::string::npos)
      << identify.stdout_data;
  // ... but the preview keeps the sensor's orientation; the UI turns it once.
  const auto result = decode_raw_path(turned.string(), tools_);
  EXPECT_EQ(result.source, "dcraw");
  // Were dcraw allowed to turn the picture, this would be 1600 x 2400, and the UI would then turn
  // it a second time.
  EXPECT_EQ(jpeg_dimensions(jpeg_bytes_of(result)), (std::pair{2400, 1600}));
}

// The message joins the install hint with the embedded search's own reason in brackets, so it
// shows that the last route was tried too.
TEST_F(DecodeTest, EveryRouteFailingGivesTheInstallHint) {
  REQUIRE_FIXTURES();
  // A VC-5 DNG that dcraw cannot decode and that embeds no JPEG.
  const fs::path gopro = copy_as(kGoPro, "GOPR0024.dng");
  EXPECT_EQ(
      to_json(decode_raw_path(gopro.string(), tools_)).dump(),
      R"j({"jpeg":null,"filename":"GOPR0024.dng","source":"dcraw","error":"dcraw not available or failed. Install: sudo apt install dcraw. (No embedded JPEG found)","displayJpeg":null})j");
}

TEST_F(DecodeTest, AMissingRawFileRunsNoProgram) {
  // The script would succeed if it were called, so the empty log is what proves that the missing
  // file was noticed first.
  tools_.dcraw = fake_dcraw("exit 0");
  EXPECT_EQ(
      to_json(decode_raw_path((work_ / "gone.NEF").string(), tools_)).dump(),
      R"j({"jpeg":null,"filename":"gone.NEF","source":"error","error":"No such file or directory (os error 2)","displayJpeg":null})j");
  EXPECT_TRUE(fake_runs().empty());
}

TEST_F(DecodeTest, WithoutDcrawTheEmbeddedJpegIsUsed) {
  REQUIRE_FIXTURES();
  // A program that cannot be started counts as a failed dcraw run, and the pipeline goes on to the
  // embedded preview.
  tools_.dcraw = "velmora-no-such-dcraw";
  const auto result = decode_raw_path(kNef.string(), tools_);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(result).size(), 2'287'892u);

  // A complete JPEG of 30,000 bytes is found but turned down, which gives a different reason from
  // finding none. The 60,000-byte one in the bytes test further down is accepted, so the limit
  // lies between the two.
  std::string small_preview = "RAW" + jpeg_of_size(30'000) + "data";
  write_file(work_ / "small.nef", small_preview);
  EXPECT_EQ(
      to_json(decode_raw_path((work_ / "small.nef").string(), tools_)).dump(),
      R"j({"jpeg":null,"filename":"small.nef","source":"dcraw","error":"dcraw not available or failed. Install: sudo apt install dcraw. (Embedded JPEG too small)","displayJpeg":null})j");
}

TEST_F(DecodeTest, WithoutAWorkingCopyNoProgramRuns) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("exit 0");
  // The working copy cannot be created in a folder that does not exist. The embedded search still
  // succeeds because it does not depend on that copy.
  tools_.temp_dir = work_ / "no-such-folder";
  const auto result = decode_raw_path(kNef.string(), tools_);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(result).size(), 2'287'892u);

  // With no working copy and no embedded JPEG the error is the bare search result under the source
  // "error". The install hint is left out, since dcraw was not tried.
  write_file(work_ / "plain.arw", std::string(5000, 'x'));
  EXPECT_EQ(
      to_json(decode_raw_path((work_ / "plain.arw").string(), tools_)).dump(),
      R"j({"jpeg":null,"filename":"plain.arw","source":"error","error":"No embedded JPEG found","displayJpeg":null})j");
  EXPECT_TRUE(fake_runs().empty());
}

// A thumbnail must hold more than 1000 bytes; otherwise the full decode still runs.
TEST_F(DecodeTest, ThumbnailPickUpNeedsMoreThan1000Bytes) {
  // The content holds no JPEG, so a rejected thumbnail cannot be hidden by a successful embedded
  // search.
  write_file(work_ / "photo.nef", "no preview in here");
  for (const std::size_t size : {1000u, 1001u}) {
    // The thumbnail is accepted under either name beside the working copy: its stem plus
    // ".thumb.jpg" or plus ".jpg".
    for (const std::string name : {".thumb.jpg", ".jpg"}) {
      // The log is appended to, so it is cleared to make the run counts below belong to this round
      // only.
      fs::remove(work_ / "runs.log");
      const std::string thumb = jpeg_of_size(size);
      write_file(work_ / "thumb", thumb);
      // Only the thumbnail run, the one with -e, writes a file. The final `exit 0` makes both runs
      // look successful, so the outcome rests on the size of the thumbnail.
      tools_.dcraw = fake_dcraw("[ \"$1\" = -e ] && cat '" + (work_ / "thumb").string() +
                                "' > \"$stem" + name + "\"; exit 0");
      const auto result = decode_raw_path((work_ / "photo.nef").string(), tools_);
      const auto runs = fake_runs();
      if (size == 1001) {
        EXPECT_EQ(result.source, "dcraw") << name;
        EXPECT_EQ(jpeg_bytes_of(result), thumb) << name;
        EXPECT_EQ(runs.size(), 1u) << name;
      } else {
        EXPECT_EQ(result.error, "dcraw not available or failed. Install: sudo apt install dcraw. "
                                "(No embedded JPEG found)")
            << name;
        // At 1000 bytes the thumbnail is refused and a second run follows. Its first 14 characters
        // are the options of the full decode, where -t 0 tells dcraw not to turn the picture.
        ASSERT_EQ(runs.size(), 2u) << name;
        EXPECT_EQ(runs[1].substr(0, 14), "-T -w -c -t 0 ") << name;
      }
    }
  }
}

TEST_F(DecodeTest, WorkingCopyIsALinkNamedWithTheLowerCaseExtension) {
  write_file(work_ / "PHOTO.NEF", "raw");
  // readlink prints the target of the last argument and would print nothing for a plain file, so
  // the log line shows that dcraw was handed a link to the original and not a copy.
  tools_.dcraw = fake_dcraw("readlink \"$last\" >> '" + (work_ / "runs.log").string() + "'");
  decode_raw_path((work_ / "PHOTO.NEF").string(), tools_);
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u); // two runs, each logging its arguments and the link target
  // The extension is ".nef" although the original is named "PHOTO.NEF"; the part between prefix
  // and extension differs from call to call.
  EXPECT_TRUE(is_temp_name(runs[0], "-e " + temp_.string() + "/velmora_", ".nef")) << runs[0];
  EXPECT_EQ(runs[1], (work_ / "PHOTO.NEF").string());
}

TEST_F(DecodeTest, AHungDecoderIsKilledAndTheFallbackStillAnswers) {
  REQUIRE_FIXTURES();
  tools_.dcraw = fake_dcraw("sleep 30");
  // The limit applies to each run, so the two hung runs take about 0.6 seconds together. The bound
  // of 10 seconds leaves room for a slow machine and is still well below a single 30-second sleep.
  tools_.dcraw_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const auto result = decode_raw_path(kNef.string(), tools_);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(result.source, "embedded");
  EXPECT_EQ(fake_runs().size(), 2u);
}

TEST_F(DecodeTest, DcrawGivesWayToTheWindow) {
  REQUIRE_FIXTURES();
  // Each run logs its niceness once it has settled (field 19 of its stat line).
  tools_.dcraw = fake_dcraw("sleep 0.2; cut -d' ' -f19 /proc/$$/stat >> '" +
                            (work_ / "runs.log").string() + "'");
  decode_raw_path(kNef.string(), tools_);
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u); // two runs, each logging its arguments and its niceness
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  // The decoder runs five steps nicer than the tests, up to the limit of 19: from 0 it ends at 5,
  // from 16 at 19 and not 21. Entries 1 and 3 are the niceness lines; 0 and 2 are the arguments.
  EXPECT_EQ(std::stoi(runs[1]), std::min(ours + 5, 19));
  EXPECT_EQ(std::stoi(runs[3]), std::min(ours + 5, 19));
}

TEST_F(DecodeTest, ConcurrentDecodesEachGetTheirOwnPreview) {
  REQUIRE_FIXTURES();
  const std::vector<fs::path> fixtures = {kNef, kCr2, kArw, kCr3, kCr3Small, kLgDng};
  // The expected results are made one after the other first, so a mix-up between parallel calls
  // shows as a difference.
  std::vector<std::string> expected;
  for (const auto &fixture : fixtures) {
    expected.push_back(*decode_raw_path(fixture.string(), tools_).jpeg);
  }
  // Sixteen calls over six fixtures repeat each file at least twice, so the same photo may be
  // decoded at the same time and the temporary names must not collide.
  constexpr std::size_t kCalls = 16;
  std::vector<std::future<DecodeResult>> calls;
  for (std::size_t i = 0; i < kCalls; ++i) {
    const fs::path fixture = fixtures[i % fixtures.size()];
    // `fixture` is captured by value because it ends with this round of the loop while the call
    // may still be running. `tools_` is shared by all calls and not changed meanwhile.
    calls.push_back(std::async(std::launch::async,
                               [&, fixture] { return decode_raw_path(fixture.string(), tools_); }));
  }
  for (std::size_t i = 0; i < kCalls; ++i) {
    const auto result = calls[i].get();
    EXPECT_EQ(result.filename, fixtures[i % fixtures.size()].filename().string());
    EXPECT_EQ(result.jpeg, expected[i % fixtures.size()]) << result.filename;
  }
}

// --- decode_raw_bytes ----------------------------------------------------------------------

TEST_F(DecodeTest, BytesThatAreNotBase64CreateNoFile) {
  // The offending character "!" has code 33 and stands at offset 3, counted from zero. The input
  // is refused before anything is written, which the check for leftovers in TearDown confirms.
  EXPECT_EQ(
      to_json(decode_raw_bytes("photo.nef", "abc!", tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"Invalid symbol 33, offset 3.","displayJpeg":null})j");
  // These characters are valid, but three of them need one "=" to complete the group of four.
  EXPECT_EQ(
      to_json(decode_raw_bytes("photo.nef", "abc", tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"Invalid padding.","displayJpeg":null})j");
}

TEST_F(DecodeTest, BytesGoThroughThePipelineLikeAPath) {
  REQUIRE_FIXTURES();
  const auto from_path = decode_raw_path(kNef.string(), tools_);
  // The record carries the name given by the caller, not that of a temporary file, and the
  // extension may be in upper case as with a path.
  const auto from_bytes = decode_raw_bytes("D7100.NEF", base64_encode(read_file(kNef)), tools_);
  EXPECT_EQ(from_bytes.source, "dcraw");
  EXPECT_EQ(from_bytes.filename, "D7100.NEF");
  EXPECT_EQ(from_bytes.jpeg, from_path.jpeg);
  // The pipeline runs whatever the extension: a JPEG sent as bytes is not returned directly
  // (and its ".jpg" working copy is never mistaken for a thumbnail).
  const std::string jpeg = jpeg_of_size(60'000);
  const auto from_jpeg = decode_raw_bytes("photo.jpg", base64_encode(jpeg), tools_);
  EXPECT_EQ(from_jpeg.source, "embedded");
  EXPECT_EQ(jpeg_bytes_of(from_jpeg), jpeg);
  // Where the pipeline finds no picture the source is "dcraw", as for a path; "bytes" is kept for
  // input that could not be decoded or stored.
  EXPECT_EQ(
      to_json(decode_raw_bytes("notes.jpg", base64_encode("plain text"), tools_)).dump(),
      R"j({"jpeg":null,"filename":"notes.jpg","source":"dcraw","error":"dcraw not available or failed. Install: sudo apt install dcraw. (No embedded JPEG found)","displayJpeg":null})j");
}

TEST_F(DecodeTest, BytesWithoutExtensionUseANameWithoutOne) {
  tools_.dcraw = fake_dcraw("readlink \"$last\" >> '" + (work_ / "runs.log").string() + "'");
  const auto result = decode_raw_bytes("photo", base64_encode("raw bytes"), tools_);
  EXPECT_EQ(result.filename, "photo");
  const auto runs = fake_runs();
  ASSERT_EQ(runs.size(), 4u);
  // The first line is the link given to dcraw, whose name ends in a bare dot because the extension
  // is empty. The second is its target, the stored upload, which has no dot. Both lie in the
  // temporary folder, so both must be gone by TearDown.
  EXPECT_TRUE(is_temp_name(runs[0], "-e " + temp_.string() + "/velmora_", ".")) << runs[0];
  EXPECT_TRUE(is_temp_name(runs[1], temp_.string() + "/velmora_", "")) << runs[1];
}

// A path can still be searched for an embedded JPEG when the temporary folder is unusable, but
// uploaded bytes have to be stored first, so here the call ends with the write error.
TEST_F(DecodeTest, AnUnwritableUploadGivesTheIoErrorText) {
  tools_.temp_dir = work_ / "no-such-folder";
  EXPECT_EQ(
      to_json(decode_raw_bytes("photo.nef", base64_encode("raw"), tools_)).dump(),
      R"j({"jpeg":null,"filename":"photo.nef","source":"bytes","error":"No such file or directory (os error 2)","displayJpeg":null})j");
}

// --- check_dcraw ---------------------------------------------------------------------------

TEST(CheckDcraw, FindsTheInstalledDecoder) {
  // This fails rather than skips when dcraw is missing, since the pipeline tests above need the
  // real program.
  EXPECT_TRUE(check_dcraw()) << "dcraw must be installed for these tests";
  DecodeTools missing;
  missing.dcraw = "velmora-no-such-dcraw";
  EXPECT_FALSE(check_dcraw(missing));
  DecodeTools no_which;
  // The lookup is done by a separate `which` program. If that cannot be started the answer is
  // false, even with dcraw installed.
  no_which.which = "velmora-no-such-which";
  EXPECT_FALSE(check_dcraw(no_which));
}

} // namespace
