/*
 * Checks the reading of capture times from camera files and the keeping of them in the session
 * database. The fixture copies a set of real photos into a temporary shoot folder and opens a
 * store beside it; the tests pass listings of path, size and modification time to
 * read_capture_times and look at the times, at the read and cached counts, and at the rows left in
 * the database. A second call with the same listing shows what was kept. A separate test starts
 * from a database with an older schema.
 */
#include "../../test_folder.hpp"
#include "commands/metadata/capture_times.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/files.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The tests that copy from here check first that the folder exists and skip themselves if it does
// not.
const fs::path kFixtures = VELMORA_FIXTURES_DIR;
// Handed to the reader in place of the real clock, so the file dated July 2026 stays in the future
// whenever the tests run.
constexpr std::int64_t kNow = 1766000000000; // 2025-12-17

// Time and text are separate because a file can have a text and no usable time. Without an offset
// the text counts as UTC: 09:45:16 in a.NEF, plus its .4 second, is 1378201516400. With +02:00,
// 12:21:21.92 in e.CR3 becomes 10:21:21.92 UTC.
struct Expected {
  const char *fixture;
  const char *name;
  std::optional<std::int64_t> ms;
  std::optional<std::string> text;
};

// Camera files of several makes, with what exiftool reads in them: DateTimeOriginal,
// SubSecTimeOriginal and OffsetTimeOriginal, as milliseconds since the epoch.
const std::vector<Expected> kShoot = {
    {"preview-only/Nikon_D7100_NEF.NEF", "a.NEF", 1378201516400, "2013:09:03 09:45:16"},
    {"preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", "b.CR2", 1192715072000, "2007:10:18 13:44:32"},
    {"preview-only/Sony_SLT-A55V_ARW.ARW", "c.ARW", 1508673260000, "2017:10:22 11:54:20"},
    {"preview-only/Fujifilm_FinePix-S5Pro_FujiFilm.raf", "d.RAF", 1179842310000,
     "2007:05:22 13:58:30"},
    // A CR3 (fraction .92, offset +02:00), and a CRW, read with Exiv2.
    {"preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3", "e.CR3", 1620814881920,
     "2021:05:12 12:21:21"},
    {"Canon_EOS-D30_CRW.CRW", "f.CRW", 1514811812000, "2018:01:01 13:03:32"},
    // DateTimeOriginal of NUL bytes only.
    {"Canon_EOS-Kiss-X4_colorchart.dng", "g.dng", std::nullopt, std::nullopt},
    // Taken in July 2026, more than a day after the clock of these tests.
    {"Nikon_D500_DSC8695.dng", "h.dng", std::nullopt, "2026:07:20 22:20:59"},
};

// store_ is declared after folder_ and so is destroyed first, which closes the store before the
// folder that holds its file goes.
class CaptureTimes : public ::testing::Test {
protected:
  // A skip or a failed assertion here keeps the test body from running, so the bodies can use
  // *store_ without checking it.
  void SetUp() override {
    if (!fs::exists(kFixtures)) {
      GTEST_SKIP() << "no fixtures at " << kFixtures;
    }
    initialize_metadata_library();
    auto opened = SessionStore::open(folder_ / "sessions.sqlite3", 1000);
    ASSERT_TRUE(std::holds_alternative<SessionStore>(opened));
    // The open call gives a variant, and the store is moved out of it into the optional so that it
    // lives as long as the test.
    store_.emplace(std::move(std::get<SessionStore>(opened)));
    fs::create_directory(shoot());
    for (const Expected &file : kShoot) {
      fs::copy_file(kFixtures / file.fixture, in_shoot(file.name));
    }
  }

  std::string shoot() const { return folder_ / "shoot"; }
  std::string in_shoot(const std::string &name) const { return shoot() + "/" + name; }

  // The file as a listing of the folder gives it now.
  CaptureFile listed(const std::string &path) const {
    // A missing path or a folder has no stamp. It gets a made-up size and time of 1, so that such
    // entries can still be passed to the reader.
    const auto stamp = regular_file_stamp(path);
    return stamp ? CaptureFile{path, stamp->size, stamp->modified_ns} : CaptureFile{path, 1, 1};
  }
  std::vector<CaptureFile> listed_shoot() const {
    std::vector<CaptureFile> files;
    for (const Expected &file : kShoot) {
      files.push_back(listed(in_shoot(file.name)));
    }
    return files;
  }

  // Uses the fixture's store and the fixed clock; a test that wants no store calls
  // read_capture_times itself.
  CaptureTimesResult read(const std::optional<std::string> &folder,
                          const std::vector<CaptureFile> &files) {
    return read_capture_times(folder, files, &*store_, kNow);
  }

  std::int64_t kept_rows() const {
    // Counts through a second, read-only connection, so it sees what has really been committed to
    // the file and not what the store holds in memory.
    sqlite3 *db = nullptr;
    sqlite3_open_v2((folder_ / "sessions.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM capture_times", -1, &statement, nullptr);
    // Stays -1 if the query cannot run, which no test can mistake for an empty table.
    std::int64_t count = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    // The statement has to go before the connection: SQLite refuses to close one that still has
    // statements open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
  }

  // Results are matched by position, so this also checks that they come back in the order of the
  // listing. A failed size check leaves this helper before the loop could index past the end.
  void expect_shoot_times(const CaptureTimesResult &result) const {
    ASSERT_EQ(result.times.size(), kShoot.size());
    for (std::size_t i = 0; i < kShoot.size(); ++i) {
      EXPECT_EQ(result.times[i].path, in_shoot(kShoot[i].name));
      EXPECT_EQ(result.times[i].capture_ms, kShoot[i].ms) << kShoot[i].name;
      EXPECT_EQ(result.times[i].capture_text, kShoot[i].text) << kShoot[i].name;
    }
  }

  TestFolder folder_;
  std::optional<SessionStore> store_;
};

TEST_F(CaptureTimes, ReadsEachFileOnceAndAnswersTheSecondCallFromTheDatabase) {
  const auto first = read(shoot(), listed_shoot());
  expect_shoot_times(first);
  // All files count as read and are kept, including g.dng and h.dng that have no usable time:
  // knowing that there is none also saves a second reading.
  EXPECT_EQ(first.read, static_cast<std::int64_t>(kShoot.size()));
  EXPECT_EQ(first.cached, 0);
  EXPECT_EQ(kept_rows(), static_cast<std::int64_t>(kShoot.size()));

  const auto second = read(shoot(), listed_shoot());
  expect_shoot_times(second);
  EXPECT_EQ(second.read, 0);
  EXPECT_EQ(second.cached, static_cast<std::int64_t>(kShoot.size()));

  // The folder's real path is the key: a trailing slash or a link to it finds the same rows.
  fs::create_directory_symlink(shoot(), folder_ / "link");
  // Swaps the front of each path from the shoot to the link, leaving names, sizes and times as
  // they were.
  std::vector<CaptureFile> through_link = listed_shoot();
  for (CaptureFile &file : through_link) {
    file.path = (folder_ / "link") + file.path.substr(shoot().size());
  }
  EXPECT_EQ(read(folder_ / "link/", through_link).cached, static_cast<std::int64_t>(kShoot.size()));
}

// The stamp of size and modification time decides whether a kept row still holds. One file gets a
// new time only, another new content, and just those two may be read again.
TEST_F(CaptureTimes, AFileOfAnotherSizeOrTimeIsReadAgain) {
  ASSERT_EQ(read(shoot(), listed_shoot()).read, static_cast<std::int64_t>(kShoot.size()));

  // Another modification time, same content.
  timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, in_shoot("a.NEF").c_str(), times, 0), 0);
  // Another file under the same name: the Sony's content in place of the Fujifilm's.
  fs::copy_file(in_shoot("c.ARW"), in_shoot("d.RAF"), fs::copy_options::overwrite_existing);

  const auto again = read(shoot(), listed_shoot());
  EXPECT_EQ(again.read, 2);
  // The six files that were not touched are still answered from the database.
  EXPECT_EQ(again.cached, static_cast<std::int64_t>(kShoot.size()) - 2);
  EXPECT_EQ(again.times[0].capture_ms, kShoot[0].ms);
  // The file is named .RAF but holds ARW data, and the time found is the Sony's: the reader is not
  // misled by the extension.
  EXPECT_EQ(again.times[3].capture_text, "2017:10:22 11:54:20");
  EXPECT_EQ(again.times[3].capture_ms, 1508673260000);

  // What was read replaced what was kept.
  const auto third = read(shoot(), listed_shoot());
  EXPECT_EQ(third.read, 0);
  EXPECT_EQ(third.times[3].capture_text, "2017:10:22 11:54:20");
  // Rows are replaced and not added, so the count stays at one per file.
  EXPECT_EQ(kept_rows(), static_cast<std::int64_t>(kShoot.size()));
}

// Rows are keyed by the folder's real path. With no folder, one that is gone, a relative one or an
// empty one there is no such key, so the times are still read and returned but not stored.
TEST_F(CaptureTimes, WithoutAFolderThatResolvesNothingIsKept) {
  for (const std::optional<std::string> &folder :
       {std::optional<std::string>(), std::optional<std::string>(folder_ / "gone"),
        std::optional<std::string>("relative/folder"), std::optional<std::string>("")}) {
    const auto result = read(folder, listed_shoot());
    expect_shoot_times(result);
    // Full reads in every round show that an earlier round left nothing behind to answer from.
    EXPECT_EQ(result.read, static_cast<std::int64_t>(kShoot.size()));
    EXPECT_EQ(kept_rows(), 0);
  }
  // Nor without a database.
  const auto result = read_capture_times(shoot(), listed_shoot(), nullptr, kNow);
  expect_shoot_times(result);
  EXPECT_EQ(kept_rows(), 0);
}

// Six entries of different kinds go through the same call twice; the second pass shows which of
// them were kept.
TEST_F(CaptureTimes, FilesThatCannotBeReadOrLieElsewhereHaveNoTimeAndNothingKept) {
  fs::create_directory(in_shoot("sub"));
  fs::copy_file(kFixtures / "GoPro_HERO6-Black_GOPR0024.GPR", in_shoot("sub/h.GPR"));
  write_file(in_shoot("i.cr3"), std::string(4096, 'n')); // text, not a camera file
  fs::copy_file(kFixtures / "LG_LG-H815_sample_1mp.dng", folder_ / "outside.dng");
  // The fourth and fifth entries are the same file. The fifth begins with the shoot's path but
  // leaves it through "..", so a comparison of the path's beginning would wrongly take it as
  // inside.
  const std::vector<CaptureFile> files = {
      listed(in_shoot("missing.NEF")),    listed(in_shoot("sub")),
      listed(in_shoot("sub/h.GPR")),      listed(folder_ / "outside.dng"),
      listed(in_shoot("../outside.dng")), listed(in_shoot("i.cr3")),
  };
  for (int pass = 0; pass < 2; ++pass) {
    const auto result = read(shoot(), files);
    ASSERT_EQ(result.times.size(), files.size());
    EXPECT_EQ(result.times[0].capture_ms, std::nullopt);
    EXPECT_EQ(result.times[0].capture_text, std::nullopt);
    EXPECT_EQ(result.times[1].capture_ms, std::nullopt);
    // A photo of a sub-folder is kept by its path below the folder.
    EXPECT_EQ(result.times[2].capture_text, "2016:01:01 23:07:27");
    EXPECT_EQ(result.times[2].capture_ms, 1451689647000);
    // Files outside the folder are read on every call.
    EXPECT_EQ(result.times[3].capture_text, "2015:06:08 12:10:44");
    EXPECT_EQ(result.times[4].capture_text, "2015:06:08 12:10:44");
    // Neither these readers nor Exiv2 know it: no time, and no error for the call.
    EXPECT_EQ(result.times[5].capture_ms, std::nullopt);
    EXPECT_EQ(result.times[5].capture_text, std::nullopt);
    // Two entries are kept: the photo in the sub-folder and i.cr3, whose lack of a time is
    // remembered. The missing file, the folder and the two outside paths are read again, so the
    // second pass counts 2 cached and 4 read.
    EXPECT_EQ(result.cached, pass == 0 ? 0 : 2);
    EXPECT_EQ(result.read, pass == 0 ? 6 : 4);
  }
  EXPECT_EQ(kept_rows(), 2);
}

// The schema of the version before capture times were kept, with one decision saved.
const char *const kPreviousVersion = R"sql(
CREATE TABLE sessions (id INTEGER PRIMARY KEY, folder TEXT NOT NULL UNIQUE,
  photo_count INTEGER NOT NULL DEFAULT 0, opened_ms INTEGER NOT NULL DEFAULT 0);
CREATE TABLE photos (session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  name TEXT NOT NULL, size INTEGER NOT NULL, modified_ns INTEGER NOT NULL,
  decision TEXT CHECK (decision IN ('keep', 'delete', 'star')),
  rotation INTEGER NOT NULL DEFAULT 0, moved TEXT, changed_ms INTEGER NOT NULL,
  PRIMARY KEY (session_id, name)) WITHOUT ROWID;
CREATE TABLE sidecar_originals (folder TEXT NOT NULL, name TEXT NOT NULL, rating TEXT,
  PRIMARY KEY (folder, name)) WITHOUT ROWID;
ALTER TABLE sidecar_originals ADD COLUMN written TEXT;
INSERT INTO sessions (id, folder, photo_count, opened_ms) VALUES (1, '/shoot', 1, 5);
INSERT INTO photos VALUES (1, 'a.NEF', 10, 20, 'star', 90, NULL, 7);
PRAGMA user_version = 3;
)sql";

// The old schema has no capture_times table. Opening the file through SessionStore must add it and
// leave the saved star and rotation as they were.
TEST(CaptureTimesDatabase, ADatabaseOfThePreviousVersionKeepsItsDecisionsAndGainsTheTable) {
  if (!fs::exists(kFixtures)) {
    GTEST_SKIP() << "no fixtures at " << kFixtures;
  }
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kPreviousVersion, nullptr, nullptr, nullptr), SQLITE_OK);
  // The plain connection is closed before the store opens the same file.
  sqlite3_close(db);

  auto opened = SessionStore::open(path, 1000);
  ASSERT_TRUE(std::holds_alternative<SessionStore>(opened));
  SessionStore &store = std::get<SessionStore>(opened);
  const auto saved = store.saved_photos("/shoot");
  ASSERT_TRUE(std::holds_alternative<std::vector<SavedPhoto>>(saved));
  const auto &photos = std::get<std::vector<SavedPhoto>>(saved);
  ASSERT_EQ(photos.size(), 1U);
  EXPECT_EQ(photos[0].decision, "star");
  EXPECT_EQ(photos[0].rotation, 90);

  fs::copy_file(kFixtures / "preview-only/Nikon_D7100_NEF.NEF", folder / "a.NEF");
  // The modification time of 1 is not the copied file's own. Passing the same size and time twice
  // is enough for the second call to be answered from the database.
  const CaptureFile file{folder / "a.NEF", 3477280, 1};
  EXPECT_EQ(read_capture_times(folder.path(), {file}, &store, kNow).read, 1);
  const auto again = read_capture_times(folder.path(), {file}, &store, kNow);
  EXPECT_EQ(again.cached, 1);
  EXPECT_EQ(again.times[0].capture_ms, 1378201516400);
}

// The result is filled in by hand and no file is read. It pins the JSON field names, nulls for
// what is absent, a text of zeros passed on unchanged, and a path byte that is not UTF-8 written
// as NUL plus "E9".
TEST_F(CaptureTimes, TheRecordCarriesTheBridgeNames) {
  CaptureTimesResult result;
  result.times = {{"/shoot/caf\xE9.NEF", 1378201516400, "2013:09:03 09:45:16"},
                  {"/shoot/b.NEF", std::nullopt, "0000:00:00 00:00:00"},
                  {"/shoot/c.NEF", std::nullopt, std::nullopt}};
  result.read = 2;
  result.cached = 1;
  EXPECT_EQ(
      to_json(result).dump(),
      R"({"times":[{"path":"/shoot/caf\u0000E9.NEF","captureMs":1378201516400,"captureText":"2013:09:03 09:45:16"},)"
      R"({"path":"/shoot/b.NEF","captureMs":null,"captureText":"0000:00:00 00:00:00"},)"
      R"({"path":"/shoot/c.NEF","captureMs":null,"captureText":null}],"read":2,"cached":1})");
}

} // namespace
