#include "../../test_folder.hpp"
#include "commands/sessions/session_store.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

// Throws instead of using ASSERT, because the gtest ASSERT macros only work in functions that
// return void. The time matters where a damaged file is set aside, since it becomes part of the
// new name.
SessionStore open_store(const std::string &path, std::int64_t now_ms = 1000) {
  auto opened = SessionStore::open(path, now_ms);
  if (auto *error = std::get_if<SqliteError>(&opened)) {
    throw std::runtime_error("cannot open the store: " + error->message);
  }
  // The store is moved out of the local variant, so the caller owns the open connection.
  return std::move(std::get<SessionStore>(opened));
}

// A folder without a session gives an empty list and not an error, so callers can use this to show
// that nothing was saved.
std::vector<SavedPhoto> saved(SessionStore &store, const std::string &folder) {
  auto photos = store.saved_photos(folder);
  if (auto *error = std::get_if<SqliteError>(&photos)) {
    throw std::runtime_error(error->message);
  }
  return std::get<std::vector<SavedPhoto>>(photos);
}

std::vector<SessionSummary> recent(SessionStore &store, int limit) {
  auto sessions = store.recent(limit);
  if (auto *error = std::get_if<SqliteError>(&sessions)) {
    throw std::runtime_error(error->message);
  }
  return std::get<std::vector<SessionSummary>>(sessions);
}

// Size, time and changed_ms are fixed, so two photos built from the same arguments compare equal.
// The values also match the rows of kEarlierDatabase.
SavedPhoto photo(std::string name, std::optional<std::string> decision, int rotation = 0) {
  SavedPhoto photo;
  photo.name = std::move(name);
  photo.size = 1000;
  photo.modified_ns = 1'700'000'000'000'000'000;
  photo.decision = std::move(decision);
  photo.rotation = rotation;
  photo.changed_ms = 5;
  return photo;
}

// Reads a pragma through a separate plain connection, as another program would.
std::string pragma_of(const std::string &path, const std::string &pragma) {
  sqlite3 *db = nullptr;
  // Opened for reading only, so looking at the file cannot create or change it.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *statement = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &statement, nullptr);
  std::string value;
  // Without a row the result stays empty, which fails the comparison in the test. The text belongs
  // to the statement, so it is copied before the statement is finalized.
  if (sqlite3_step(statement) == SQLITE_ROW) {
    value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
  }
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

} // namespace

TEST(SessionStore, KeepsDecisionsAndRotationsAcrossReopening) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  {
    SessionStore store = open_store(path);
    ASSERT_FALSE(store.open_session("/shoot", 3, 100));
    ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep", 90)));
    ASSERT_FALSE(store.save_photo("/shoot", photo("b.nef", "star")));
    // Saving works for a folder that was never opened, and the same file name in two folders gives
    // two separate entries.
    ASSERT_FALSE(store.save_photo("/other", photo("a.nef", "delete")));
  }
  SessionStore store = open_store(path);
  // The photos come back in the order of their names, which the comparisons of whole vectors and
  // the indexes in later tests rely on.
  EXPECT_EQ(saved(store, "/shoot"),
            (std::vector{photo("a.nef", "keep", 90), photo("b.nef", "star")}));
  EXPECT_EQ(saved(store, "/other"), std::vector{photo("a.nef", "delete")});
  EXPECT_TRUE(saved(store, "/never-opened").empty());
  EXPECT_EQ(store.notice(), std::nullopt);
}

TEST(SessionStore, UsesWriteAheadLogAndASchemaVersion) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  { open_store(path); }
  // Both settings are stored in the file itself, so a separate connection sees them after the
  // store has closed.
  EXPECT_EQ(pragma_of(path, "journal_mode"), "wal");
  // This number has to change together with the schema version that the store writes.
  EXPECT_EQ(pragma_of(path, "user_version"), "5");
}

TEST(SessionStore, AChangeReplacesTheEarlierStateAndUndoWritesItBack) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep")));
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "delete")));
  EXPECT_EQ(saved(store, "/shoot"), std::vector{photo("a.nef", "delete")});
  // Undoing a decision writes an entry without one. The entry is not deleted, so the photo is
  // still listed.
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", std::nullopt)));
  EXPECT_EQ(saved(store, "/shoot"), std::vector{photo("a.nef", std::nullopt)});
}

TEST(SessionStore, StartFreshForgetsDecisionsButNotWhatWasMoved) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep", 180)));
  ASSERT_FALSE(store.save_photo("/shoot", photo("b.nef", "delete")));
  ASSERT_FALSE(store.save_photo("/elsewhere", photo("c.nef", "star")));
  // A name without a saved state is passed over without an error and gets no entry, as the count
  // of two photos below confirms.
  ASSERT_FALSE(store.mark_moved("/shoot", {"b.nef", "not-saved.nef"}, "trash", 7));

  ASSERT_FALSE(store.start_fresh("/shoot", 9));

  auto photos = saved(store, "/shoot");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].decision, std::nullopt);
  EXPECT_EQ(photos[0].rotation, 0);
  // The moved photo keeps its decision through the fresh start, as the record of what was done
  // with it.
  EXPECT_EQ(photos[1].decision, "delete");
  EXPECT_EQ(photos[1].moved, "trash");
  EXPECT_EQ(saved(store, "/elsewhere"), std::vector{photo("c.nef", "star")});
}

TEST(SessionStore, RecentListsTheLatestOpenedFirstWithTheirDecidedCounts) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  // The opening times 100, 300 and 200 differ from the order of the calls, so a list in order of
  // insertion would fail.
  ASSERT_FALSE(store.open_session("/old", 10, 100));
  ASSERT_FALSE(store.open_session("/new", 6, 300));
  ASSERT_FALSE(store.open_session("/middle", 4, 200));
  ASSERT_FALSE(store.save_photo("/new", photo("a.nef", "keep")));
  ASSERT_FALSE(store.save_photo("/new", photo("b.nef", "delete")));
  ASSERT_FALSE(store.save_photo("/new", photo("c.nef", std::nullopt)));

  // Of the three photos saved in "/new" two are decided, as c.nef has no decision. The 6 is the
  // count given on opening, not the number of saved photos.
  EXPECT_EQ(recent(store, 5),
            (std::vector<SessionSummary>{
                {"/new", 6, 2, 300}, {"/middle", 4, 0, 200}, {"/old", 10, 0, 100}}));
  EXPECT_EQ(recent(store, 2).size(), 2u);

  ASSERT_FALSE(store.forget("/new"));
  EXPECT_EQ(recent(store, 5).front().folder, "/middle");
  // Forgetting a session removes its photos as well, so opening the folder later starts with
  // nothing.
  EXPECT_TRUE(saved(store, "/new").empty());
}

TEST(SessionStore, OnlySavedStateOfUnchangedFilesStillApplies) {
  const std::vector<SavedPhoto> saved_photos = {
      photo("same.nef", "keep"), photo("grown.nef", "star"), photo("touched.nef", "delete"),
      photo("gone.nef", "keep")};
  const auto when = saved_photos[0].modified_ns;
  // Each entry breaks one condition: one byte more, one nanosecond later, or a name that only one
  // side has. gone.nef is not listed and new.nef has no saved state, so neither gives a result.
  const std::vector<ListedFile> listed = {{"same.nef", 1000, when},
                                          {"grown.nef", 1001, when},
                                          {"touched.nef", 1000, when + 1},
                                          {"new.nef", 1000, when}};
  EXPECT_EQ(still_valid(saved_photos, listed), std::vector{photo("same.nef", "keep")});
}

TEST(SessionStore, ADamagedDatabaseIsSetAsideAndAFreshOneMade) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  const std::string garbage(8192, 'x');
  write_file(path, garbage);

  // A damaged file is no error for the caller: open still returns a working store and tells what
  // happened through its notice.
  auto opened = SessionStore::open(path, 1234);
  ASSERT_TRUE(std::holds_alternative<SessionStore>(opened));
  SessionStore &store = std::get<SessionStore>(opened);
  ASSERT_TRUE(store.notice().has_value());
  EXPECT_NE(store.notice()->find("sessions.sqlite3.corrupt-1234"), std::string::npos);
  // The damaged file is renamed with its bytes intact, so nothing in it is destroyed.
  EXPECT_EQ(read_file(path + ".corrupt-1234"), garbage);
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep")));
  EXPECT_EQ(saved(store, "/shoot").size(), 1u);

  // The notice is said once: the next start finds a sound database.
  EXPECT_EQ(open_store(path).notice(), std::nullopt);
}

TEST(SessionStore, ADatabaseDamagedInsideIsSetAsideToo) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  {
    SessionStore store = open_store(path);
    // Enough rows to make the file grow past its first 4096 bytes. The store closes at the end of
    // the scope, and SQLite then brings the write-ahead log into the main file, which is the one
    // spoiled below.
    for (int i = 0; i < 200; ++i) {
      ASSERT_FALSE(store.save_photo("/shoot", photo("p" + std::to_string(i) + ".nef", "keep")));
    }
  }
  // Keep the header, spoil the pages behind it.
  std::string bytes = read_file(path);
  // Without bytes behind this point the loop would change nothing and the test would prove
  // nothing.
  ASSERT_GT(bytes.size(), 4096u);
  for (std::size_t i = 4096; i < bytes.size(); ++i) {
    // A repeating pattern: byte 4096 becomes 0, since 4096 * 7 is a multiple of 256, byte 4097
    // becomes 7, and so on.
    bytes[i] = static_cast<char>(i * 7);
  }
  write_file(path, bytes);

  // The start of the file still looks like a database, so the damage has to be found by looking
  // further than the header while opening.
  SessionStore store = open_store(path, 99);
  EXPECT_TRUE(store.notice().has_value());
  EXPECT_TRUE(std::filesystem::exists(path + ".corrupt-99"));
  // The fresh database starts empty. None of the 200 photos is carried over.
  EXPECT_TRUE(saved(store, "/shoot").empty());
}

TEST(SessionStore, AFolderThatCannotHoldTheDatabaseIsAnError) {
  TestFolder folder;
  // The store does not make a missing parent folder. SessionBook does that before it opens the
  // store.
  auto missing = SessionStore::open(folder / "missing/sessions.sqlite3", 1);
  ASSERT_TRUE(std::holds_alternative<SqliteError>(missing));
  EXPECT_FALSE(std::get<SqliteError>(missing).message.empty());

  // A file where the folder should be, and a folder where the database should be: both stop
  // root as well as anyone else.
  const std::string blocker = folder / "blocker";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // used as a folder.
  std::ofstream(blocker) << "not a folder";
  auto under_a_file = SessionStore::open(blocker + "/sessions.sqlite3", 1);
  EXPECT_TRUE(std::holds_alternative<SqliteError>(under_a_file));

  const std::string taken = folder / "taken.sqlite3";
  std::filesystem::create_directory(taken);
  auto a_folder = SessionStore::open(taken, 1);
  EXPECT_TRUE(std::holds_alternative<SqliteError>(a_folder));
}

TEST(SessionStore, TwoWritersAtOnceLoseNothing) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  { open_store(path); }
  // The database already exists here, so the two threads compete only in writing. Each one opens a
  // store of its own, as two programs would, and an ASSERT that fails ends just that thread's
  // function.
  auto write_many = [&](const std::string &prefix) {
    SessionStore store = open_store(path);
    for (int i = 0; i < 150; ++i) {
      auto error = store.save_photo("/shoot", photo(prefix + std::to_string(i), "keep"));
      ASSERT_FALSE(error) << error->message;
    }
  };
  // The prefixes keep the names apart. With equal names one writer would replace the other's
  // entries, and the total would no longer show a lost write.
  std::thread first(write_many, "a");
  std::thread second(write_many, "b");
  // Both threads must have ended before the photos are counted: 2 * 150 gives 300.
  first.join();
  second.join();
  SessionStore store = open_store(path);
  EXPECT_EQ(saved(store, "/shoot").size(), 300u);
}

TEST(SessionStore, MovedFilesLeaveTheCountsOfTheSession) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.open_session("/shoot", 4, 100));
  // All three are decided, out of four photos in the folder. The moves below are measured against
  // these numbers.
  ASSERT_FALSE(store.save_photos(
      "/shoot", {photo("a.nef", "delete"), photo("b.nef", "delete"), photo("c.nef", "keep")}));
  // A name said twice, or one never saved, moves nothing more.
  ASSERT_FALSE(store.mark_moved("/shoot", {"a.nef", "b.nef", "a.nef", "other.nef"}, "trash", 7));
  // A photo that has already moved is not moved again: it keeps "trash" and is not subtracted a
  // second time.
  ASSERT_FALSE(store.mark_moved("/shoot", {"a.nef"}, "deleted", 8));

  // Two photos really moved, so the photo count falls from 4 to 2 and the decided count from 3 to
  // 1.
  EXPECT_EQ(recent(store, 5), (std::vector<SessionSummary>{{"/shoot", 2, 1, 100}}));
  EXPECT_EQ(saved(store, "/shoot").at(0).moved, "trash");
}

namespace {

// The schema as the version before stars and labels wrote it (user_version 3), with a session
// of every kind of state: decisions, a rotation, a moved photo and a sidecar's memory.
const char *const kEarlierDatabase = R"sql(
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  folder TEXT NOT NULL UNIQUE,
  photo_count INTEGER NOT NULL DEFAULT 0,
  opened_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photos (
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  modified_ns INTEGER NOT NULL,
  decision TEXT CHECK (decision IN ('keep', 'delete', 'star')),
  rotation INTEGER NOT NULL DEFAULT 0,
  moved TEXT,
  changed_ms INTEGER NOT NULL,
  PRIMARY KEY (session_id, name)
) WITHOUT ROWID;
CREATE TABLE sidecar_originals (
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  rating TEXT,
  PRIMARY KEY (folder, name)
) WITHOUT ROWID;
ALTER TABLE sidecar_originals ADD COLUMN written TEXT;
PRAGMA user_version = 3;
INSERT INTO sessions (id, folder, photo_count, opened_ms) VALUES (1, '/shoot', 3, 400);
INSERT INTO photos VALUES (1, 'a.nef', 1000, 1700000000000000000, 'keep', 90, NULL, 5);
INSERT INTO photos VALUES (1, 'b.nef', 1000, 1700000000000000000, 'star', 0, NULL, 5);
INSERT INTO photos VALUES (1, 'c.nef', 1000, 1700000000000000000, 'delete', 270, 'trash', 6);
INSERT INTO sidecar_originals VALUES ('/shoot', 'a.xmp', '3', '1');
INSERT INTO sidecar_originals VALUES ('/shoot', 'b.xmp', NULL, NULL);
)sql";

// Opening makes the file if there is none, which is how the earlier database comes to be.
void run_sql(const std::string &path, const char *sql) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char *message = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  // The message belongs to SQLite, so it is copied before it is freed. The connection is closed
  // before the check too, because a failing ASSERT returns at once.
  const std::string error = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(code, SQLITE_OK) << error;
}

// Two kinds of nothing are told apart: an outer nullopt means that there is no entry, while an
// entry may itself hold empty values.
std::optional<SidecarOriginal> remembered(SessionStore &store, SidecarProperty property,
                                          const std::string &name) {
  auto known = store.sidecar_original(property, "/shoot", name);
  if (auto *error = std::get_if<SqliteError>(&known)) {
    throw std::runtime_error(error->message);
  }
  return std::get<std::optional<SidecarOriginal>>(known);
}

std::optional<std::string> view_of(SessionStore &store, const std::string &folder) {
  auto view = store.saved_view(folder);
  if (auto *error = std::get_if<SqliteError>(&view)) {
    throw std::runtime_error(error->message);
  }
  return std::get<std::optional<std::string>>(view);
}

// Starts from photo(), so a marked photo differs from an unmarked one in its stars and label
// alone.
SavedPhoto marked(std::string name, std::optional<std::string> decision, int stars,
                  std::optional<std::string> label) {
  SavedPhoto marked = photo(std::move(name), std::move(decision));
  marked.stars = stars;
  marked.label = std::move(label);
  return marked;
}

} // namespace

TEST(SessionStore, ADatabaseOfTheEarlierSchemaOpensWithEverythingItHeld) {
  TestFolder folder;
  const std::string path = folder / "sessions.sqlite3";
  // The file is at version 3 before the store first sees it, so the next open has to bring the
  // schema up to date.
  run_sql(path, kEarlierDatabase);

  SessionStore store = open_store(path);
  // An older schema is not damage: the file is upgraded in place and nothing is set aside.
  EXPECT_EQ(store.notice(), std::nullopt);
  SavedPhoto moved = photo("c.nef", "delete", 270);
  moved.moved = "trash";
  moved.changed_ms = 6;
  // Every photo comes back as it was, without stars or a label.
  EXPECT_EQ(saved(store, "/shoot"),
            (std::vector{photo("a.nef", "keep", 90), photo("b.nef", "star"), moved}));
  // The moved c.nef is not counted as decided, which leaves 2. The photo count stays at the 3 in
  // the row, because it falls when mark_moved runs and not when the session is read.
  EXPECT_EQ(recent(store, 5), (std::vector<SessionSummary>{{"/shoot", 3, 2, 400}}));
  EXPECT_EQ(remembered(store, SidecarProperty::rating, "a.xmp"), (SidecarOriginal{"3", "1"}));
  // The row with NULL in both columns survives as an entry with empty values, and must not turn
  // into a missing entry.
  EXPECT_EQ(remembered(store, SidecarProperty::rating, "b.xmp"),
            (SidecarOriginal{std::nullopt, std::nullopt}));
  // The earlier table knew ratings only, so the upgrade must not invent a remembered label.
  EXPECT_EQ(remembered(store, SidecarProperty::label, "a.xmp"), std::nullopt);
  EXPECT_EQ(view_of(store, "/shoot"), std::nullopt);

  // The new state is kept beside the old.
  ASSERT_FALSE(store.save_photo("/shoot", marked("b.nef", "star", 4, "blue")));
  ASSERT_FALSE(store.save_view("/shoot", R"({"filter":"keeps"})"));
  // Opens the upgraded file again while the first store is still open, so the upgrade must leave a
  // file that a second connection accepts as it is.
  SessionStore reopened = open_store(path);
  EXPECT_EQ(saved(reopened, "/shoot").at(1), marked("b.nef", "star", 4, "blue"));
  EXPECT_EQ(saved(reopened, "/shoot").at(0), photo("a.nef", "keep", 90));
  EXPECT_EQ(view_of(reopened, "/shoot"), R"({"filter":"keeps"})");
}

TEST(SessionStore, KeepsStarsLabelsAndTheViewUntilAFreshStart) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.save_photos("/shoot", {marked("a.nef", "keep", 3, "red"),
                                            marked("b.nef", "star", 5, std::nullopt),
                                            marked("c.nef", std::nullopt, 0, "yellow")}));
  ASSERT_FALSE(store.save_view("/shoot", "first"));
  // A folder has one view, and saving again replaces it.
  ASSERT_FALSE(store.save_view("/shoot", "second"));
  // A view can be saved for a folder without a session, just as a photo can.
  ASSERT_FALSE(store.save_view("/unopened", "its own"));
  EXPECT_EQ(saved(store, "/shoot"), (std::vector{marked("a.nef", "keep", 3, "red"),
                                                 marked("b.nef", "star", 5, std::nullopt),
                                                 marked("c.nef", std::nullopt, 0, "yellow")}));
  EXPECT_EQ(view_of(store, "/shoot"), "second");
  EXPECT_EQ(view_of(store, "/unopened"), "its own");
  EXPECT_EQ(view_of(store, "/never"), std::nullopt);

  ASSERT_FALSE(store.start_fresh("/shoot", 9));
  for (const SavedPhoto &fresh : saved(store, "/shoot")) {
    EXPECT_EQ(fresh.stars, 0) << fresh.name;
    EXPECT_EQ(fresh.label, std::nullopt) << fresh.name;
  }
  // A fresh start clears the marks on photos and leaves the view. Only forgetting the session
  // removes the view with it.
  EXPECT_EQ(view_of(store, "/shoot"), "second");
  ASSERT_FALSE(store.forget("/shoot"));
  EXPECT_EQ(view_of(store, "/shoot"), std::nullopt);
}

TEST(SessionStore, TheDatabaseRefusesStarsAndLabelsThatDoNotExistSavingNothing) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  // EXPECT_TRUE means that an error came back. The good a.nef stands first in each batch, so a
  // store that wrote photo by photo without undoing would leave it behind.
  EXPECT_TRUE(store.save_photos(
      "/shoot", {marked("a.nef", "keep", 2, "red"), marked("b.nef", "keep", 6, std::nullopt)}));
  EXPECT_TRUE(store.save_photos(
      "/shoot", {marked("a.nef", "keep", 2, "red"), marked("b.nef", "keep", 1, "purple")}));
  // A single photo below the range is refused as well, so the limit holds on both sides and
  // through both ways of saving.
  EXPECT_TRUE(store.save_photo("/shoot", marked("a.nef", "keep", -1, std::nullopt)));
  EXPECT_TRUE(saved(store, "/shoot").empty());
}

TEST(SessionStore, RemembersASidecarsRatingAndLabelEachOnItsOwn) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  const auto rating = SidecarProperty::rating;
  const auto label = SidecarProperty::label;
  ASSERT_FALSE(store.remember_sidecar_original(rating, "/shoot", "a.xmp", "2"));
  // "Purple" is not a label that a photo may have, but it is accepted here: a sidecar's earlier
  // value is remembered as it was found.
  ASSERT_FALSE(store.remember_sidecar_original(label, "/shoot", "a.xmp", "Purple"));
  // A value already remembered stays.
  ASSERT_FALSE(store.remember_sidecar_original(label, "/shoot", "a.xmp", "Red"));
  ASSERT_FALSE(store.remember_sidecar_written(label, "/shoot", "a.xmp", "Red"));
  // Writing the label left the rating's entry alone: its second value, the one written, is still
  // empty.
  EXPECT_EQ(remembered(store, rating, "a.xmp"), (SidecarOriginal{"2", std::nullopt}));
  EXPECT_EQ(remembered(store, label, "a.xmp"), (SidecarOriginal{"Purple", "Red"}));

  // Unlike remembering, rebasing replaces the known original, from "Purple" to "Blue". It also
  // clears the written value, since "Red" belonged to the earlier original.
  ASSERT_FALSE(store.rebase_sidecar_original(label, "/shoot", "a.xmp", "Blue"));
  EXPECT_EQ(remembered(store, label, "a.xmp"), (SidecarOriginal{"Blue", std::nullopt}));
  ASSERT_FALSE(store.forget_sidecar(rating, "/shoot", "a.xmp"));
  EXPECT_EQ(remembered(store, rating, "a.xmp"), std::nullopt);
  // Forgetting one property leaves the other of the same sidecar, so each has to be forgotten by
  // its own call.
  EXPECT_EQ(remembered(store, label, "a.xmp"), (SidecarOriginal{"Blue", std::nullopt}));
  ASSERT_FALSE(store.forget_sidecar(label, "/shoot", "a.xmp"));
  EXPECT_EQ(remembered(store, label, "a.xmp"), std::nullopt);
}
