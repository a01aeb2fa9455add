// Previews of damaged and awkward files, and a preview cache that only serves what it made for
// the photo asked for.

#include "../../test_pictures.hpp"
#include "codecs/tiff_previews.hpp"
#include "commands/previews/decode.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/image_converter.hpp"
#include "previews/disk_cache.hpp"
#include "previews/service.hpp"
#include "text/base64.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <sstream>
#include <turbojpeg.h>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;

// Where the NEF's largest camera preview lies in the file.
JpegSpan nef_preview_span(const std::string &nef) {
  const ByteReader read = [&nef](std::uint64_t offset, std::size_t length) {
    return std::optional(offset > nef.size() ? std::string() : nef.substr(offset, length));
  };
  JpegSpan largest;
  for (const JpegSpan &span : tiff_jpeg_spans(read, nef.size())) {
    largest = span.size() > largest.size() ? span : largest;
  }
  return largest;
}

class DamagedFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kNef)) {
      GTEST_FAIL() << "camera files not found in " << kFixtures;
    }
    std::string pattern = (fs::temp_directory_path() / "velmora-damaged-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    cache_ = dir_ / "cache";
    settings_.disk_folder = cache_;
    settings_.tools.temp_dir = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  PreviewKey key_of(const fs::path &path, PreviewKind kind) const {
    const auto stamp = regular_file_stamp(path.string());
    EXPECT_TRUE(static_cast<bool>(stamp));
    return PreviewKey{path.string(), stamp->size, stamp->modified_ns, kind};
  }

  fs::path dir_;
  fs::path cache_;
  PreviewSettings settings_;
};

// --- the right picture ------------------------------------------------------------------------

// A lossy DNG keeps its raw data as JPEG tiles (304 x 400 here) that decode cleanly but are
// noise; its preview is the 600 x 400 JPEG its directory says it is.
TEST_F(DamagedFilesTest, DngsGiveThePreviewTheirDirectoriesDescribe) {
  struct Case {
    fs::path fixture;
    std::pair<int, int> size;
  };
  const Case cases[] = {{kLossyDng, {600, 400}}, {kLgDng, {256, 144}}};
  for (const Case &c : cases) {
    PreviewService service(settings_);
    for (const PreviewKind kind : {PreviewKind::full, PreviewKind::display, PreviewKind::card}) {
      const PreviewOutcome outcome = service.get(c.fixture.string(), kind);
      ASSERT_TRUE(outcome.picture) << c.fixture << ": " << outcome.error;
      EXPECT_EQ(outcome.picture->source, PreviewSource::embedded) << c.fixture;
      EXPECT_EQ(dimensions(outcome.picture->bytes), c.size) << c.fixture;
    }
  }
}

// With its previews gone (blanked on disk), a lossy DNG has no picture to show: never one of
// its raw data's tiles, by any route (dcraw does not read lossy DNG).
TEST_F(DamagedFilesTest, ALossyDngWithoutPreviewsShowsNoTileOfItsRawData) {
  std::string dng = read_file(kLossyDng);
  for (const auto &[start, length] : {std::pair{130'482, 2'029}, std::pair{132'512, 4'639}}) {
    std::fill_n(dng.begin() + start, length, '\0');
  }
  const fs::path path = dir_ / "blanked.dng";
  write_file(path, dng);
  PreviewService service(settings_);
  const PreviewOutcome outcome = service.get(path.string(), PreviewKind::display);
  if (outcome.picture) {
    EXPECT_NE(dimensions(outcome.picture->bytes).first, 304);
  }
  const DecodeResult record = decode_raw_path(path.string(), settings_.tools);
  if (record.jpeg) {
    const auto bytes = base64_decode(*record.jpeg);
    ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
    EXPECT_NE(dimensions(std::get<std::string>(bytes)).first, 304);
  }
}

// --- F7: a camera preview counts only when its image data decodes ------------------------------

// Whether libjpeg decodes `jpeg` whole without a single warning: the test's own judge, apart
// from the app's checks (which decode at a reduced size, on several threads).
bool decodes_cleanly(const std::string &jpeg) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.data());
  bool clean = tjDecompressHeader3(handle, bytes, jpeg.size(), &width, &height, &subsampling,
                                   &colourspace) == 0;
  if (clean) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    clean = tjDecompress2(handle, bytes, jpeg.size(), grey.data(), width, 0, height, TJPF_GRAY,
                          TJFLAG_STOPONWARNING) == 0;
  }
  tjDestroy(handle);
  return clean;
}

// The NEF's 6000 x 4000 preview damaged in its entropy-coded data (markers intact) or cut off
// with the file: every answer is a picture that decodes without a warning, or a failure; a
// preview libjpeg finds corrupt gives way to the next route (a smaller picture beside it).
TEST_F(DamagedFilesTest, CorruptCameraPreviewsGiveWayToTheNextRoute) {
  const std::string nef = read_file(kNef);
  const JpegSpan preview = nef_preview_span(nef);
  ASSERT_GT(preview.size(), 2'000'000u);
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const int tenth : {2, 4, 5, 7, 9}) {
    std::string flipped = nef;
    const std::size_t at = preview.start + preview.size() * tenth / 10;
    for (std::size_t i = 0; i < 64; i += 8) {
      auto &byte = flipped[at + i];
      // Never make or break a marker: only bytes away from 0xFF change.
      if (byte != '\xFF' && flipped[at + i - 1] != '\xFF' && (byte ^ 0x5A) != '\xFF') {
        byte = static_cast<char>(byte ^ 0x5A);
      }
    }
    cases.push_back({"bits flipped at " + std::to_string(tenth) + "/10 of the preview", flipped});
  }
  for (const int tenth : {3, 6, 9}) {
    cases.push_back({"cut at " + std::to_string(tenth) + "/10 of the preview",
                     nef.substr(0, preview.start + preview.size() * tenth / 10)});
  }
  int refused = 0;
  for (const Case &c : cases) {
    const bool preview_corrupt = c.bytes.size() < preview.end ||
                                 !decodes_cleanly(c.bytes.substr(preview.start, preview.size()));
    refused += preview_corrupt ? 1 : 0;
    const fs::path path = dir_ / "damaged.nef";
    write_file(path, c.bytes);
    PreviewService service(settings_);
    for (const PreviewKind kind : {PreviewKind::full, PreviewKind::display}) {
      const PreviewOutcome outcome = service.get(path.string(), kind);
      if (!outcome.picture) {
        EXPECT_FALSE(outcome.error.empty()) << c.what;
        continue;
      }
      EXPECT_TRUE(decodes_cleanly(outcome.picture->bytes)) << c.what;
      if (preview_corrupt) {
        EXPECT_LT(dimensions(outcome.picture->bytes).first, 6000)
            << c.what << ": the next picture, not the corrupt one";
      }
    }
    const DecodeResult record = decode_raw_path(path.string(), settings_.tools);
    if (record.jpeg) {
      const auto bytes = base64_decode(*record.jpeg);
      ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
      EXPECT_TRUE(decodes_cleanly(std::get<std::string>(bytes))) << c.what;
    } else {
      EXPECT_TRUE(record.error.has_value()) << c.what;
    }
  }
  EXPECT_GE(refused, 6) << "most of the damage must be of the kind a decoder sees";
}

// Seeded sets of bit flips anywhere before the raw data (directories, maker notes, the three
// previews), as a damaged card or transfer leaves them: whatever comes back decodes cleanly.
TEST_F(DamagedFilesTest, PreviewsOfBitFlippedRawFilesDecodeCleanly) {
  const std::string nef = read_file(kNef);
  const std::size_t before_raw_data = nef_preview_span(nef).end;
  std::mt19937 random(20261218);
  for (int set = 0; set < 12; ++set) {
    std::string flipped = nef;
    for (int flip = 0; flip < 8; ++flip) {
      const std::size_t at = random() % before_raw_data;
      flipped[at] = static_cast<char>(flipped[at] ^ (1U << (random() % 8)));
    }
    const fs::path path = dir_ / ("flipped" + std::to_string(set) + ".nef");
    write_file(path, flipped);
    PreviewService service(settings_);
    for (const PreviewKind kind : {PreviewKind::full, PreviewKind::display}) {
      const PreviewOutcome outcome = service.get(path.string(), kind);
      if (outcome.picture) {
        EXPECT_TRUE(decodes_cleanly(outcome.picture->bytes)) << "set " << set;
      } else {
        EXPECT_FALSE(outcome.error.empty()) << "set " << set;
      }
    }
  }
}

// --- a damaged RAW file says what is wrong with it ---------------------------------------------

TEST_F(DamagedFilesTest, ATruncatedRawFileGivesTheDecodersReason) {
  // Cut before any of its pictures: no route has anything to show.
  const fs::path cut = dir_ / "DSC_0001.NEF";
  write_file(cut, read_file(kNef).substr(0, 20'000));
  struct Case {
    std::string dcraw;
    std::string error;
  };
  const Case cases[] = {
      {"dcraw", "dcraw could not decode this file: Unexpected end of file"},
      {"velmora-no-such-dcraw", "dcraw not available or failed. Install: sudo apt install dcraw. "
                                "(No embedded JPEG found)"},
  };
  for (const Case &c : cases) {
    settings_.tools.dcraw = c.dcraw;
    PreviewService service(settings_);
    const PreviewOutcome outcome = service.get(cut.string(), PreviewKind::display);
    EXPECT_FALSE(outcome.picture) << c.dcraw;
    EXPECT_EQ(outcome.status, 415) << c.dcraw;
    EXPECT_EQ(outcome.error, c.error) << c.dcraw;
    const DecodeResult record = decode_raw_path(cut.string(), settings_.tools);
    EXPECT_EQ(record.error, c.error) << c.dcraw;
  }
}

// --- a damaged JPEG shows what decodes, and says why -------------------------------------------

TEST_F(DamagedFilesTest, ATruncatedJpegShowsWhatDecodesWithItsReason) {
  const std::string sound = noise_jpeg(1200, 800);
  struct Case {
    std::string what;
    std::string bytes;
    std::string damage; // empty: sound
  };
  const std::string cut_short =
      "The file is cut short: its picture data ends before the picture does";
  const Case cases[] = {
      {"sound", sound, ""},
      {"cut in its picture data", sound.substr(0, sound.size() * 6 / 10), cut_short},
      {"cut just before its end marker", sound.substr(0, sound.size() - 2), cut_short},
      {"cut in its headers", sound.substr(0, 300), cut_short},
  };
  for (const Case &c : cases) {
    const fs::path path = dir_ / "photo.jpg";
    write_file(path, c.bytes);
    fs::remove_all(cache_);
    for (const bool from_disk : {false, true}) {
      PreviewService service(settings_); // the second one finds the first one's copies on disk
      for (const PreviewKind kind : {PreviewKind::display, PreviewKind::card, PreviewKind::full}) {
        const PreviewOutcome outcome = service.get(path.string(), kind);
        if (c.what == "cut in its headers") {
          // Nothing of the picture decodes: a failure that says why.
          EXPECT_FALSE(outcome.picture) << c.what;
          EXPECT_EQ(outcome.error, cut_short) << c.what;
          continue;
        }
        ASSERT_TRUE(outcome.picture) << c.what << ": " << outcome.error;
        EXPECT_EQ(outcome.picture->damage, c.damage) << c.what << " from disk " << from_disk;
        EXPECT_TRUE(is_complete_jpeg(outcome.picture->bytes)) << c.what;
        EXPECT_EQ(dimensions(outcome.picture->bytes), (std::pair{1200, 800})) << c.what;
        if (c.damage.empty()) {
          EXPECT_EQ(outcome.picture->bytes, sound);
        }
      }
    }
  }
}

// --- R5: a JPEG huge in bytes is never read or sent whole --------------------------------------

TEST_F(DamagedFilesTest, AJpegWithTrailingBytesIsServedCutOrAsADisplayCopy) {
  const std::string small = noise_jpeg(64, 48);
  struct Case {
    std::string what;
    std::size_t trailing;
    PreviewSource source;
  };
  const Case cases[] = {
      {"no trailing bytes", 0, PreviewSource::file},
      {"5 MB of zeros after its end", 5u << 20U, PreviewSource::file},
      {"beyond the file route's bound", kMaxServedFileBytes + 1, PreviewSource::copy},
  };
  for (const Case &c : cases) {
    const fs::path path = dir_ / "small.jpg";
    {
      std::ofstream out(path, std::ios::binary);
      out << small;
      const std::string zeros(1u << 20U, '\0');
      for (std::size_t left = c.trailing; left > 0; left -= std::min(left, zeros.size())) {
        out.write(zeros.data(), static_cast<std::streamsize>(std::min(left, zeros.size())));
      }
    }
    ASSERT_EQ(fs::file_size(path), small.size() + c.trailing);
    PreviewService service(settings_);
    for (const PreviewKind kind : {PreviewKind::full, PreviewKind::display, PreviewKind::thumb}) {
      const PreviewOutcome outcome = service.get(path.string(), kind);
      ASSERT_TRUE(outcome.picture) << c.what << ": " << outcome.error;
      EXPECT_EQ(outcome.picture->source, c.source) << c.what;
      EXPECT_LT(outcome.picture->bytes.size(), 100'000u) << c.what;
      EXPECT_EQ(dimensions(outcome.picture->bytes), (std::pair{64, 48})) << c.what;
      if (c.source == PreviewSource::file) {
        EXPECT_EQ(outcome.picture->bytes, small) << c.what;
      }
    }
  }
}

// --- R4: an entry is served only for the photo it was made from --------------------------------

TEST_F(DamagedFilesTest, DiskCacheEntriesThatDoNotMatchAreMissesRemoved) {
  const std::string a = noise_jpeg(300, 200);
  const std::string b = noise_jpeg(200, 300);
  const PreviewKey key_a{"/photos/A.NEF", 10, 20, PreviewKind::display};
  const PreviewKey key_b{"/photos/B.ARW", 30, 40, PreviewKind::display};
  PreviewDiskCache disk(cache_);
  const fs::path path_a = disk.entry_path(key_a);
  const fs::path path_b = disk.entry_path(key_b);

  // Flips a byte in the middle of the JPEG's scan data, away from any marker.
  const auto flip_scan_byte = [](std::string entry) {
    std::size_t at = entry.size() - entry.size() / 4;
    while (entry[at] == '\xFF' || entry[at - 1] == '\xFF' || entry[at] == '\x00') {
      ++at;
    }
    entry[at] = static_cast<char>(entry[at] ^ 0x01);
    return entry;
  };
  struct Case {
    std::string what;
    std::function<void()> tamper;
  };
  const Case cases[] = {
      {"swapped with another photo's entry",
       [&] {
         const std::string held = read_file(path_a);
         write_file(path_a, read_file(path_b));
         write_file(path_b, held);
       }},
      {"a scan byte flipped", [&] { write_file(path_a, flip_scan_byte(read_file(path_a))); }},
      {"another photo's JPEG alone, as an old cache held it", [&] { write_file(path_a, b); }},
      {"cut short", [&] { write_file(path_a, read_file(path_a).substr(0, 500)); }},
  };
  for (const Case &c : cases) {
    disk.store(key_a, a);
    disk.store(key_b, b, "a reason");
    ASSERT_EQ(disk.find(key_a), a);
    c.tamper();
    EXPECT_FALSE(disk.find(key_a)) << c.what;
    EXPECT_FALSE(fs::exists(path_a)) << c.what << ": the entry is removed";
    disk.store(key_a, a); // made again
    EXPECT_EQ(disk.find(key_a), a) << c.what;
    if (fs::exists(path_b) && disk.find_entry(key_b)) {
      EXPECT_EQ(disk.find_entry(key_b)->damage, "a reason");
    }
  }

  // Through the service: two photos' entries swapped on disk, each still shows its own picture.
  const fs::path one = dir_ / "one.jpg";
  const fs::path two = dir_ / "two.jpg";
  write_file(one, noise_jpeg(4000, 3000));
  write_file(two, noise_jpeg(3000, 4000));
  {
    PreviewService first(settings_);
    ASSERT_TRUE(first.get(one.string(), PreviewKind::display).picture);
    ASSERT_TRUE(first.get(two.string(), PreviewKind::display).picture);
  }
  const fs::path entry_one = disk.entry_path(key_of(one, PreviewKind::display));
  const fs::path entry_two = disk.entry_path(key_of(two, PreviewKind::display));
  const std::string held = read_file(entry_one);
  write_file(entry_one, read_file(entry_two));
  write_file(entry_two, held);
  PreviewService later(settings_);
  const PreviewOutcome shown_one = later.get(one.string(), PreviewKind::display);
  ASSERT_TRUE(shown_one.picture);
  EXPECT_NE(shown_one.picture->source, PreviewSource::disk);
  EXPECT_EQ(dimensions(shown_one.picture->bytes), (std::pair{2000, 1500}));
  const PreviewOutcome shown_two = later.get(two.string(), PreviewKind::display);
  ASSERT_TRUE(shown_two.picture);
  EXPECT_EQ(dimensions(shown_two.picture->bytes), (std::pair{1500, 2000}));
}

// An entry's header is read with care: lengths that lie, overflow or are not numbers, a wrong
// layout line or digest are misses, never an exception.
TEST_F(DamagedFilesTest, MalformedEntryHeadersAreMisses) {
  const std::string jpeg = noise_jpeg(64, 48);
  const PreviewKey key{"/photos/A.NEF", 10, 20, PreviewKind::display};
  const std::string entry = preview_entry_bytes(key, jpeg, "cut");
  ASSERT_EQ(preview_of_entry(key, entry)->damage, "cut");
  const std::size_t line_end = entry.find('\n', entry.find('\n') + 1);
  const std::string body = entry.substr(line_end + 1);
  const std::string digest = sha256_hex(jpeg);
  const auto with_line = [&](const std::string &line) {
    return std::string("velmora-preview 1\n") + line + "\n" + body;
  };
  const std::string max = "18446744073709551615";
  const std::string key_length = std::to_string(body.size() - 3 - jpeg.size());
  const std::string cases[] = {
      with_line(max + " 3 " + std::to_string(jpeg.size()) + " " + digest),
      with_line(key_length + " " + max + " " + std::to_string(jpeg.size()) + " " + digest),
      with_line(key_length + " 3 " + max + " " + digest),
      with_line(key_length + " 3 x " + digest),
      with_line(key_length + " 3 " + std::to_string(jpeg.size()) + " " + std::string(64, '0')),
      with_line(key_length + " 3 " + std::to_string(jpeg.size())),
      "velmora-preview 2\n" + entry.substr(entry.find('\n') + 1),
      entry.substr(0, 20),
  };
  for (const std::string &bad : cases) {
    EXPECT_FALSE(preview_of_entry(key, bad)) << bad.substr(0, 120);
  }
}

// --- R6: the bound holds with another writer ---------------------------------------------------

TEST_F(DamagedFilesTest, DiskCacheBoundHoldsWithTwoInstancesWriting) {
  const std::string jpeg = noise_jpeg(300, 200);
  const std::uint64_t entry =
      preview_entry_bytes({"/p0.nef", 1, 1, PreviewKind::display}, jpeg, "").size();
  const std::uint64_t bound = entry * 4;
  PreviewDiskCache first(cache_, bound);
  PreviewDiskCache second(cache_, bound); // another instance of the app on the same folder
  for (int i = 0; i < 12; ++i) {
    PreviewDiskCache &writer = i % 2 == 0 ? first : second;
    writer.store({"/p" + std::to_string(i) + ".nef", 1, 1, PreviewKind::display}, jpeg);
    EXPECT_LE(first.usage().bytes, bound + entry) << "after store " << i;
  }
  first.store({"/last.nef", 1, 1, PreviewKind::display}, jpeg);
  EXPECT_LE(first.usage().bytes, bound);
}

} // namespace
