#include "platform/image_converter.hpp"
#include "platform/raw_preview_files.hpp"
#include "previews/service.hpp"
#include "service_fixture.hpp"
#include "text/base64.hpp"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <vips/vips.h>

namespace {

// Each fixture's route, decided by what the file is: every RAW that holds a camera preview is
// served by the embedded scan without starting dcraw (CR3 always: this dcraw's CR3 thumbnail is
// corrupt and its developed CR3 black); a RAW without one is developed by dcraw.
TEST_F(PreviewServiceTest, ServesEachFixtureByItsRoute) {
  REQUIRE_FIXTURES();
  struct Case {
    fs::path fixture;
    PreviewRoute route;
    PreviewSource source;
    std::pair<int, int> full;
    std::pair<int, int> display;
    std::pair<int, int> card;
    std::pair<int, int> thumb; // an eighth of the card copy
    std::size_t dcraw_runs;
  };
  using enum PreviewRoute;
  const Case cases[] = {
      // Reduced to 3/8 in the DCT domain for the display copy, 2/8 for the card copy.
      {kNef, raw, PreviewSource::embedded, {6000, 4000}, {2250, 1500}, {1500, 1000}, {188, 125}, 0},
      // Less than a quarter above the display size: served as it is, but halved for a card.
      {kCr2, raw, PreviewSource::embedded, {2784, 1856}, {2784, 1856}, {1392, 928}, {174, 116}, 0},
      {kArw, raw, PreviewSource::embedded, {1616, 1080}, {1616, 1080}, {1616, 1080}, {202, 135}, 0},
      {kCr3,
       embedded,
       PreviewSource::embedded,
       {1620, 1080},
       {1620, 1080},
       {1620, 1080},
       {203, 135},
       0},
      {kCr3Small,
       embedded,
       PreviewSource::embedded,
       {1620, 1080},
       {1620, 1080},
       {1620, 1080},
       {203, 135},
       0},
      // No camera preview: `dcraw -e` finds no JPEG thumbnail, then the developed image, which
      // both copies are made from.
      {kKissDng,
       raw,
       PreviewSource::dcraw,
       {2400, 1600},
       {2400, 1600},
       {1500, 1000},
       {188, 125},
       2},
  };
  for (const Case &c : cases) {
    fs::remove(dir_ / "runs.log");
    PreviewService service(settings_);
    const std::string ext = c.fixture.extension().string().substr(1);
    std::string lowered = ext;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    EXPECT_EQ(preview_route_for_extension(lowered), c.route) << c.fixture;
    const PreviewOutcome full = service.get(c.fixture.string(), PreviewKind::full);
    ASSERT_TRUE(full.picture) << c.fixture << ": " << full.error;
    EXPECT_EQ(full.picture->source, c.source) << c.fixture;
    EXPECT_EQ(full.picture->mime_type, "image/jpeg");
    EXPECT_TRUE(is_complete_jpeg(full.picture->bytes)) << c.fixture;
    EXPECT_EQ(dimensions(full.picture->bytes), c.full) << c.fixture;
    const PreviewOutcome display = service.get(c.fixture.string(), PreviewKind::display);
    ASSERT_TRUE(display.picture) << c.fixture;
    EXPECT_EQ(dimensions(display.picture->bytes), c.display) << c.fixture;
    EXPECT_TRUE(is_complete_jpeg(display.picture->bytes)) << c.fixture;
    const PreviewOutcome card = service.get(c.fixture.string(), PreviewKind::card);
    ASSERT_TRUE(card.picture) << c.fixture;
    EXPECT_EQ(dimensions(card.picture->bytes), c.card) << c.fixture;
    EXPECT_TRUE(is_complete_jpeg(card.picture->bytes)) << c.fixture;
    const PreviewOutcome thumb = service.get(c.fixture.string(), PreviewKind::thumb);
    ASSERT_TRUE(thumb.picture) << c.fixture;
    EXPECT_EQ(dimensions(thumb.picture->bytes), c.thumb) << c.fixture;
    EXPECT_TRUE(is_complete_jpeg(thumb.picture->bytes)) << c.fixture;
    EXPECT_EQ(dcraw_runs(), c.dcraw_runs) << c.fixture; // the thumbnail too came from the card
  }
  // The CR3's full preview is the camera's own, byte for byte.
  PreviewService service(settings_);
  EXPECT_EQ(service.get(kCr3.string(), PreviewKind::full).picture->bytes,
            extract_embedded_jpeg(kCr3.string()).bytes);
}

TEST_F(PreviewServiceTest, MakesEachPictureOnceAndRemakesItWhenTheFileChanges) {
  REQUIRE_FIXTURES();
  const fs::path nef = dir_ / "photo.NEF";
  fs::copy_file(kNef, nef);
  PreviewService service(settings_);
  // Card, list row, histogram and the decode command ask at once.
  std::vector<PreviewBytes> answers(4);
  {
    std::vector<std::jthread> callers;
    for (auto &answer : answers) {
      callers.emplace_back(
          [&] { answer = service.get(nef.string(), PreviewKind::display).picture; });
    }
  }
  EXPECT_EQ(service.productions(), 1u);
  for (const PreviewBytes &answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer, answers[0]);
  }
  EXPECT_EQ(service.get(nef.string(), PreviewKind::display).picture, answers[0]);
  EXPECT_EQ(service.productions(), 1u);

  set_modified(nef, 1'000'000'000);
  const PreviewBytes fresh = service.get(nef.string(), PreviewKind::display).picture;
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, answers[0]);
  EXPECT_EQ(service.productions(), 2u);

  // A row's picture comes from the copy the card drew, which is not made a second time.
  const auto nef_thumb = service.get(nef.string(), PreviewKind::thumb);
  ASSERT_TRUE(nef_thumb.picture);
  EXPECT_EQ(dimensions(nef_thumb.picture->bytes), (std::pair{282, 188})); // an eighth of 2250
  EXPECT_EQ(service.productions(), 3u);
}

TEST_F(PreviewServiceTest, FailsWithAStatusForWhatHasNoPreview) {
  write_file(dir_ / "notes.txt", "not a photo");
  write_file(dir_ / "plain.cr3", std::string(100'000, 'x'));
  write_file(dir_ / "broken.tif", "II*\0 not a tiff");
  fs::create_directory(dir_ / "folder.nef");
  struct Case {
    fs::path path;
    int status;
  };
  const Case cases[] = {
      {dir_ / "missing.NEF", 404}, {dir_ / "folder.nef", 404}, {dir_ / "notes.txt", 415},
      {dir_ / "plain.cr3", 415},   {dir_ / "broken.tif", 415},
  };
  PreviewService service(settings_);
  for (const Case &c : cases) {
    for (const PreviewKind kind : {PreviewKind::display, PreviewKind::full}) {
      const PreviewOutcome outcome = service.get(c.path.string(), kind);
      EXPECT_FALSE(outcome.picture) << c.path;
      EXPECT_EQ(outcome.status, c.status) << c.path;
      EXPECT_FALSE(outcome.error.empty()) << c.path;
    }
  }
  EXPECT_EQ(service.get((dir_ / "plain.cr3").string(), PreviewKind::full).error,
            "No embedded JPEG found");
  EXPECT_EQ(dcraw_runs(), 0u); // a CR3 never goes to dcraw
  // A failure is kept for its file version: asking again makes nothing; a 404 is no version.
  const std::size_t made = service.productions();
  for (const Case &c : cases) {
    const PreviewOutcome again = service.get(c.path.string(), PreviewKind::display);
    EXPECT_FALSE(again.picture) << c.path;
    EXPECT_EQ(again.status, c.status) << c.path;
  }
  EXPECT_EQ(service.productions(), made);
}

// Without dcraw the failure is the install hint, which says nothing of the file: it is asked
// again, so that the photo shows once dcraw is installed.
TEST_F(PreviewServiceTest, DoesNotKeepAFailureOfAMissingDecoder) {
  const fs::path raw = dir_ / "broken.ORF";
  write_file(raw, std::string(50'000, 'x'));
  settings_.tools.dcraw = (dir_ / "no-such-dcraw").string();
  PreviewService service(settings_);
  for (std::size_t asked = 1; asked <= 2; ++asked) {
    const PreviewOutcome outcome = service.get(raw.string(), PreviewKind::display);
    EXPECT_FALSE(outcome.picture);
    EXPECT_NE(outcome.error.find("Install"), std::string::npos) << outcome.error;
    EXPECT_EQ(service.productions(), asked);
  }
}

TEST_F(PreviewServiceTest, ServesSmallPicturesAsTheFileAndReducesLargeOnes) {
  const std::string small = noise_jpeg(1200, 800);
  const std::string nearly = noise_jpeg(3000, 2000); // a quarter above the display size
  const std::string large = noise_jpeg(4800, 3200);
  write_file(dir_ / "small.jpg", small);
  write_file(dir_ / "nearly.jpg", nearly);
  write_file(dir_ / "large.JPEG", large);
  PreviewService service(settings_);
  for (const auto &[name, bytes] : {std::pair{"small.jpg", &small}, {"nearly.jpg", &nearly}}) {
    const auto display = service.get((dir_ / name).string(), PreviewKind::display);
    ASSERT_TRUE(display.picture) << name;
    EXPECT_EQ(display.picture->bytes, *bytes) << name;
    EXPECT_EQ(display.picture->source, PreviewSource::file) << name;
  }
  const auto large_full = service.get((dir_ / "large.JPEG").string(), PreviewKind::full);
  ASSERT_TRUE(large_full.picture);
  EXPECT_EQ(large_full.picture->bytes, large);
  const auto large_display = service.get((dir_ / "large.JPEG").string(), PreviewKind::display);
  ASSERT_TRUE(large_display.picture);
  EXPECT_EQ(dimensions(large_display.picture->bytes), (std::pair{2400, 1600}));
  const auto large_card = service.get((dir_ / "large.JPEG").string(), PreviewKind::card);
  ASSERT_TRUE(large_card.picture);
  EXPECT_EQ(dimensions(large_card.picture->bytes), (std::pair{1200, 800}));
  // A card copy is kept apart from the display copy, in memory and on disk.
  EXPECT_EQ(service.get((dir_ / "large.JPEG").string(), PreviewKind::display).picture,
            large_display.picture);
  // A row's picture comes from the card copy; a file no larger than that is its own.
  const auto large_thumb = service.get((dir_ / "large.JPEG").string(), PreviewKind::thumb);
  ASSERT_TRUE(large_thumb.picture);
  EXPECT_EQ(dimensions(large_thumb.picture->bytes), (std::pair{150, 100}));
  const std::string tiny = noise_jpeg(160, 120);
  write_file(dir_ / "tiny.jpg", tiny);
  EXPECT_EQ(service.get((dir_ / "tiny.jpg").string(), PreviewKind::thumb).picture->bytes, tiny);
  // Only the made copies go to disk (not the rows' pictures); the small file is its own copy.
  EXPECT_EQ(service.disk_usage().files, 2u);
}

TEST_F(PreviewServiceTest, KeepsTheMemoryCacheWithinItsBound) {
  REQUIRE_FIXTURES();
  settings_.memory_bytes = 1'000'000; // room for two or three display copies
  PreviewService service(settings_);
  std::vector<fs::path> photos;
  for (int i = 0; i < 6; ++i) {
    photos.push_back(dir_ / ("photo" + std::to_string(i) + ".cr3"));
    fs::copy_file(kCr3, photos.back());
  }
  for (const fs::path &photo : photos) {
    ASSERT_TRUE(service.get(photo.string(), PreviewKind::display).picture);
    EXPECT_LE(service.memory().bytes_held(), settings_.memory_bytes);
  }
  EXPECT_LT(service.memory().entries(), photos.size());
  // The latest is still held; the first was dropped and comes back from disk.
  const std::size_t made = service.productions();
  service.get(photos.back().string(), PreviewKind::display);
  EXPECT_EQ(service.productions(), made);
  const auto again = service.get(photos.front().string(), PreviewKind::display);
  ASSERT_TRUE(again.picture);
  EXPECT_EQ(again.picture->source, PreviewSource::disk);
}

// --- the disk cache ---------------------------------------------------------------------------

TEST_F(PreviewServiceTest, DiskCacheWritesWholeEntriesUnderHashedNames) {
  PreviewDiskCache disk(cache_);
  const std::string jpeg = noise_jpeg(300, 200);
  const PreviewKey key{"/photos/a b.nef", 123, 456, PreviewKind::display};
  disk.store(key, jpeg);
  const auto names = entry_names(cache_);
  ASSERT_EQ(names.size(), 1u); // no temporary file is left beside it
  EXPECT_EQ(names[0].size(), 64u + 4u);
  EXPECT_TRUE(names[0].ends_with(".jpg"));
  EXPECT_EQ(names[0].find("a b"), std::string::npos);
  EXPECT_EQ(disk.find(key), jpeg);
  // Another version or kind of the same photo is another entry.
  for (const PreviewKey &other : {PreviewKey{"/photos/a b.nef", 124, 456, PreviewKind::display},
                                  PreviewKey{"/photos/a b.nef", 123, 457, PreviewKind::display},
                                  PreviewKey{"/photos/a b.nef", 123, 456, PreviewKind::full}}) {
    EXPECT_FALSE(disk.find(other));
    EXPECT_NE(disk.entry_path(other), disk.entry_path(key));
  }
  // The entry is the JPEG behind a header naming what it was made from.
  const std::string entry = read_file(disk.entry_path(key));
  EXPECT_EQ(entry, preview_entry_bytes(key, jpeg, ""));
  EXPECT_TRUE(entry.ends_with(jpeg));
  EXPECT_NE(entry.find("/photos/a b.nef"), std::string::npos);
  EXPECT_EQ(disk.usage().bytes, entry.size());
  EXPECT_EQ(disk.usage().files, 1u);
}

TEST_F(PreviewServiceTest, DiskCacheIgnoresAndReplacesAHalfWrittenOrCorruptEntry) {
  REQUIRE_FIXTURES();
  const fs::path nef = dir_ / "photo.nef";
  fs::copy_file(kNef, nef);
  PreviewService first(settings_);
  const std::string made = first.get(nef.string(), PreviewKind::display).picture->bytes;
  const auto stamp_key = [&] {
    const auto size = fs::file_size(nef);
    struct stat info {};
    EXPECT_EQ(::stat(nef.c_str(), &info), 0);
    return PreviewKey{nef.string(), size,
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                          info.st_mtim.tv_nsec,
                      PreviewKind::display};
  };
  const fs::path entry = PreviewDiskCache(cache_).entry_path(stamp_key());
  const std::string whole = read_file(entry);
  ASSERT_EQ(preview_of_entry(stamp_key(), whole)->jpeg, made);

  const std::string damaged[] = {
      whole.substr(0, whole.size() / 2), // cut short by a crash
      "",                                // created, never written
      std::string(whole.size(), '\0'),   // a block that never reached the disk
  };
  for (const std::string &bytes : damaged) {
    write_file(entry, bytes);
    PreviewService later(settings_); // a new session: nothing in memory
    const PreviewOutcome outcome = later.get(nef.string(), PreviewKind::display);
    ASSERT_TRUE(outcome.picture);
    EXPECT_EQ(outcome.picture->source,
              PreviewSource::embedded); // made again, not read from the entry
    EXPECT_TRUE(is_complete_jpeg(outcome.picture->bytes));
    EXPECT_EQ(preview_of_entry(stamp_key(), read_file(entry))->jpeg,
              outcome.picture->bytes); // and the entry replaced
    PreviewService third(settings_);
    EXPECT_EQ(third.get(nef.string(), PreviewKind::display).picture->source, PreviewSource::disk);
  }
}

TEST_F(PreviewServiceTest, DiskCacheDropsTheLeastRecentlyUsedBeyondItsBound) {
  const std::string jpeg = noise_jpeg(300, 200);
  const auto key = [](int i) {
    return PreviewKey{"/p" + std::to_string(i) + ".nef", 1, 1, PreviewKind::display};
  };
  const std::size_t entry = preview_entry_bytes(key(0), jpeg, "").size();
  PreviewDiskCache disk(cache_, entry * 3); // room for three
  for (int i = 0; i < 3; ++i) {
    disk.store(key(i), jpeg);
    set_modified(disk.entry_path(key(i)), 1'000'000 + i); // stored in turn
  }
  ASSERT_TRUE(disk.find(key(0))); // read now: the most recently used
  disk.store(key(3), jpeg);
  EXPECT_TRUE(disk.find(key(0)));
  EXPECT_FALSE(disk.find(key(1))); // the oldest went
  EXPECT_TRUE(disk.find(key(2)));
  EXPECT_TRUE(disk.find(key(3)));
  EXPECT_LE(disk.usage().bytes, entry * 3);

  // The bound holds for a folder filled by an earlier session too.
  PreviewDiskCache smaller(cache_, entry * 2);
  smaller.store(key(4), jpeg);
  EXPECT_LE(smaller.usage().bytes, entry * 2);
  EXPECT_TRUE(smaller.find(key(4)));
}

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) {
      old_ = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;
  void set(const char *value) const {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

private:
  const char *name_;
  std::optional<std::string> old_;
};

TEST(PreviewCacheFolder, FollowsXdgCacheHomeElseHome) {
  const ScopedEnv home("HOME", "/home/someone");
  const ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/me");
  EXPECT_EQ(default_preview_cache_folder(), fs::path("/var/cache/me/velmora/previews"));
  for (const char *ignored : {"", "relative/cache", static_cast<const char *>(nullptr)}) {
    xdg.set(ignored);
    EXPECT_EQ(default_preview_cache_folder(), fs::path("/home/someone/.cache/velmora/previews"));
  }
}

} // namespace

namespace {

// The sensor data developed for a small camera preview: one dcraw run, kept in both caches; a
// file without sensor data dcraw reads (a preview-only sample, a CR3) has none.
struct DevelopCase {
  fs::path fixture;
  std::pair<int, int> developed; // 2400 pixels long whatever the sensor; {0, 0}: none
};

} // namespace

TEST_F(PreviewServiceTest, DevelopsTheSensorDataOfARawFile) {
  const DevelopCase cases[] = {
      {kFixtures / "LG_LG-H815_sample_1mp.dng", {2400, 1352}},
      {kFixtures / "Canon_EOS-D30_CRW.CRW", {2400, 1597}},
      {kFixtures / "Kodak_DC50_RAW_KODAK_DC50.KDC", {2400, 1600}},
      {kFixtures / "preview-only" / "Fujifilm_FinePix-S5Pro_FujiFilm.raf", {0, 0}},
      {kCr3, {0, 0}},
  };
  for (const DevelopCase &c : cases) {
    fs::remove(dir_ / "runs.log");
    PreviewService service(settings_);
    const PreviewOutcome developed = service.get(c.fixture.string(), PreviewKind::developed);
    if (c.developed == std::pair{0, 0}) {
      EXPECT_FALSE(developed.picture) << c.fixture;
      EXPECT_EQ(developed.status, 415) << c.fixture;
      continue;
    }
    ASSERT_TRUE(developed.picture) << c.fixture << ": " << developed.error;
    EXPECT_EQ(developed.picture->source, PreviewSource::dcraw) << c.fixture;
    EXPECT_EQ(dimensions(developed.picture->bytes), c.developed) << c.fixture;
    EXPECT_EQ(dcraw_runs(), 1U) << c.fixture;
    // Kept on disk: another service (the next run of the app) does not develop it again.
    PreviewService next(settings_);
    const PreviewOutcome again = next.get(c.fixture.string(), PreviewKind::developed);
    ASSERT_TRUE(again.picture);
    EXPECT_EQ(again.picture->bytes, developed.picture->bytes) << c.fixture;
    EXPECT_EQ(dcraw_runs(), 1U) << c.fixture;
  }
}

// CRW and KDC files are camera RAW files that dcraw reads: they are shown by the RAW route.
TEST_F(PreviewServiceTest, ShowsEveryRawTypeDcrawReads) {
  for (const char *name : {"Canon_EOS-D30_CRW.CRW", "Kodak_DC50_RAW_KODAK_DC50.KDC",
                           "Kodak_C330_RAW_KODAK_C330_FORMAT_NONE_YRGB.raw"}) {
    const fs::path fixture = kFixtures / name;
    std::string ext = fixture.extension().string().substr(1);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    EXPECT_EQ(preview_route_for_extension(ext), PreviewRoute::raw) << name;
    PreviewService service(settings_);
    const PreviewOutcome card = service.get(fixture.string(), PreviewKind::card);
    ASSERT_TRUE(card.picture) << name << ": " << card.error;
    EXPECT_TRUE(is_complete_jpeg(card.picture->bytes)) << name;
    EXPECT_GT(dimensions(card.picture->bytes).first, 0) << name;
  }
  EXPECT_EQ(preview_route_for_extension("gpr"), PreviewRoute::none);
}
