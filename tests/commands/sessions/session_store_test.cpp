#include "../../test_folder.hpp"
#include "commands/sessions/session_store.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

SessionStore open_store(const std::string &path, std::int64_t now_ms = 1000) {
  auto opened = SessionStore::open(path, now_ms);
  if (auto *error = std::get_if<SqliteError>(&opened)) {
    throw std::runtime_error("cannot open the store: " + error->message);
  }
  return std::move(std::get<SessionStore>(opened));
}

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
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *statement = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &statement, nullptr);
  std::string value;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
  }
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
    ASSERT_FALSE(store.save_photo("/other", photo("a.nef", "delete")));
  }
  SessionStore store = open_store(path);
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
  EXPECT_EQ(pragma_of(path, "journal_mode"), "wal");
  EXPECT_EQ(pragma_of(path, "user_version"), "4");
}

TEST(SessionStore, AChangeReplacesTheEarlierStateAndUndoWritesItBack) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep")));
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "delete")));
  EXPECT_EQ(saved(store, "/shoot"), std::vector{photo("a.nef", "delete")});
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", std::nullopt)));
  EXPECT_EQ(saved(store, "/shoot"), std::vector{photo("a.nef", std::nullopt)});
}

TEST(SessionStore, StartFreshForgetsDecisionsButNotWhatWasMoved) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.save_photo("/shoot", photo("a.nef", "keep", 180)));
  ASSERT_FALSE(store.save_photo("/shoot", photo("b.nef", "delete")));
  ASSERT_FALSE(store.save_photo("/elsewhere", photo("c.nef", "star")));
  ASSERT_FALSE(store.mark_moved("/shoot", {"b.nef", "not-saved.nef"}, "trash", 7));

  ASSERT_FALSE(store.start_fresh("/shoot", 9));

  auto photos = saved(store, "/shoot");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].decision, std::nullopt);
  EXPECT_EQ(photos[0].rotation, 0);
  EXPECT_EQ(photos[1].decision, "delete");
  EXPECT_EQ(photos[1].moved, "trash");
  EXPECT_EQ(saved(store, "/elsewhere"), std::vector{photo("c.nef", "star")});
}

TEST(SessionStore, RecentListsTheLatestOpenedFirstWithTheirDecidedCounts) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.open_session("/old", 10, 100));
  ASSERT_FALSE(store.open_session("/new", 6, 300));
  ASSERT_FALSE(store.open_session("/middle", 4, 200));
  ASSERT_FALSE(store.save_photo("/new", photo("a.nef", "keep")));
  ASSERT_FALSE(store.save_photo("/new", photo("b.nef", "delete")));
  ASSERT_FALSE(store.save_photo("/new", photo("c.nef", std::nullopt)));

  EXPECT_EQ(recent(store, 5),
            (std::vector<SessionSummary>{
                {"/new", 6, 2, 300}, {"/middle", 4, 0, 200}, {"/old", 10, 0, 100}}));
  EXPECT_EQ(recent(store, 2).size(), 2u);

  ASSERT_FALSE(store.forget("/new"));
  EXPECT_EQ(recent(store, 5).front().folder, "/middle");
  EXPECT_TRUE(saved(store, "/new").empty());
}

TEST(SessionStore, OnlySavedStateOfUnchangedFilesStillApplies) {
  const std::vector<SavedPhoto> saved_photos = {
      photo("same.nef", "keep"), photo("grown.nef", "star"), photo("touched.nef", "delete"),
      photo("gone.nef", "keep")};
  const auto when = saved_photos[0].modified_ns;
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

  auto opened = SessionStore::open(path, 1234);
  ASSERT_TRUE(std::holds_alternative<SessionStore>(opened));
  SessionStore &store = std::get<SessionStore>(opened);
  ASSERT_TRUE(store.notice().has_value());
  EXPECT_NE(store.notice()->find("sessions.sqlite3.corrupt-1234"), std::string::npos);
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
    for (int i = 0; i < 200; ++i) {
      ASSERT_FALSE(store.save_photo("/shoot", photo("p" + std::to_string(i) + ".nef", "keep")));
    }
  }
  // Keep the header, spoil the pages behind it.
  std::string bytes = read_file(path);
  ASSERT_GT(bytes.size(), 4096u);
  for (std::size_t i = 4096; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7);
  }
  write_file(path, bytes);

  SessionStore store = open_store(path, 99);
  EXPECT_TRUE(store.notice().has_value());
  EXPECT_TRUE(std::filesystem::exists(path + ".corrupt-99"));
  EXPECT_TRUE(saved(store, "/shoot").empty());
}

TEST(SessionStore, AFolderThatCannotHoldTheDatabaseIsAnError) {
  TestFolder folder;
  auto missing = SessionStore::open(folder / "missing/sessions.sqlite3", 1);
  ASSERT_TRUE(std::holds_alternative<SqliteError>(missing));
  EXPECT_FALSE(std::get<SqliteError>(missing).message.empty());

  // A file where the folder should be, and a folder where the database should be: both stop
  // root as well as anyone else.
  const std::string blocker = folder / "blocker";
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
  auto write_many = [&](const std::string &prefix) {
    SessionStore store = open_store(path);
    for (int i = 0; i < 150; ++i) {
      auto error = store.save_photo("/shoot", photo(prefix + std::to_string(i), "keep"));
      ASSERT_FALSE(error) << error->message;
    }
  };
  std::thread first(write_many, "a");
  std::thread second(write_many, "b");
  first.join();
  second.join();
  SessionStore store = open_store(path);
  EXPECT_EQ(saved(store, "/shoot").size(), 300u);
}

TEST(SessionStore, MovedFilesLeaveTheCountsOfTheSession) {
  TestFolder folder;
  SessionStore store = open_store(folder / "sessions.sqlite3");
  ASSERT_FALSE(store.open_session("/shoot", 4, 100));
  ASSERT_FALSE(store.save_photos(
      "/shoot", {photo("a.nef", "delete"), photo("b.nef", "delete"), photo("c.nef", "keep")}));
  // A name said twice, or one never saved, moves nothing more.
  ASSERT_FALSE(store.mark_moved("/shoot", {"a.nef", "b.nef", "a.nef", "other.nef"}, "trash", 7));
  ASSERT_FALSE(store.mark_moved("/shoot", {"a.nef"}, "deleted", 8));

  EXPECT_EQ(recent(store, 5), (std::vector<SessionSummary>{{"/shoot", 2, 1, 100}}));
  EXPECT_EQ(saved(store, "/shoot").at(0).moved, "trash");
}
