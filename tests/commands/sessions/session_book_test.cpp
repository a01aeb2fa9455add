/*
 * Checks SessionBook from the outside, on real folders and a real database file: what a reopened
 * folder resumes, what happens to changes that cannot be written, and which paths and values are
 * refused. Most tests open a folder, save states under the folder path that open returned, then
 * open it again and compare maps built by small helpers. A second SessionBook on the same database
 * path shows that a state reached the file and not just the first book's memory. The helpers share
 * one size and one modification time, so a saved state matches its file unless a test changes one
 * of them on purpose.
 */
#include "../../test_folder.hpp"
#include "commands/sessions/session_book.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Nanoseconds with a part below the second that is not zero (123'456'789), so a step that kept
// whole seconds on one side only would break the match between saved state and file.
constexpr std::int64_t kWhen = 1'700'000'000'123'456'789;

// The default size of 100 and the time kWhen equal the listing entries written as {name, 100,
// kWhen}. A test that wants a file to count as edited changes the listing or the file on disk, not
// this state.
SavedPhoto file_state(std::string name, std::optional<std::string> decision, int rotation = 0,
                      std::uint64_t size = 100) {
  SavedPhoto photo;
  photo.name = std::move(name);
  photo.size = size;
  photo.modified_ns = kWhen;
  photo.decision = std::move(decision);
  photo.rotation = rotation;
  return photo;
}

// name -> (decision, rotation) of what a reopened folder resumes.
std::map<std::string, std::pair<std::optional<std::string>, int>>
resumed(const OpenedSession &session) {
  // Keyed by name, so the comparisons do not depend on the order in which the session returns its
  // photos.
  std::map<std::string, std::pair<std::optional<std::string>, int>> state;
  for (const SavedPhoto &photo : session.saved) {
    state[photo.name] = {photo.decision, photo.rotation};
  }
  return state;
}

// A shoot folder reached through a symbolic link, so that its real path differs.
struct Shoot {
  // The order of the members matters: real and link are built from root, and members are
  // initialised in the order they are declared.
  TestFolder root;
  std::string real = root / "shoot";
  std::string link = root / "link";
  Shoot() {
    std::filesystem::create_directory(real);
    std::filesystem::create_directory_symlink(real, link);
  }
};

// A fixed clock makes names derived from the time predictable: the damaged database below must be
// set aside with the suffix "corrupt-5".
std::int64_t clock_at_5() {
  return 5;
}

} // namespace

TEST(SessionBook, ResumesOnlyUnchangedFilesThatWereNotMoved) {
  Shoot shoot;
  TestFolder state;
  // The folder "velmora" is not made here, so the first successful save also shows that the book
  // makes the folder of its database.
  const std::string db = state / "velmora/sessions.sqlite3";
  const std::vector<ListedFile> first = {
      {"a.nef", 100, kWhen}, {"b.nef", 100, kWhen}, {"c.nef", 100, kWhen}, {"d.nef", 100, kWhen}};
  {
    SessionBook book(db, clock_at_5);
    // Opened through the link but reported under the real path. The later calls use opened.folder,
    // so the session has one key however the folder was reached.
    const OpenedSession opened = book.open(shoot.link, first, 4);
    EXPECT_EQ(opened.folder, shoot.real);
    EXPECT_TRUE(opened.saved.empty());
    EXPECT_TRUE(opened.status.saved);
    EXPECT_FALSE(opened.status.error);
    EXPECT_TRUE(book.save(opened.folder, {file_state("a.nef", "keep", 90)}).saved);
    EXPECT_TRUE(book.save(opened.folder, {file_state("b.nef", "delete")}).saved);
    EXPECT_TRUE(book.save(opened.folder, {file_state("c.nef", "star")}).saved);
    EXPECT_TRUE(book.save(opened.folder, {file_state("d.nef", "delete")}).saved);
    // Undo writes the earlier state back.
    EXPECT_TRUE(book.save(opened.folder, {file_state("c.nef", std::nullopt, 180)}).saved);
    // The moved photo drops out of the decided count below, although its last decision was
    // "delete".
    EXPECT_TRUE(book.mark_moved(opened.folder, {"d.nef"}, "trash").saved);
  }
  // A new run: b.nef was edited since (another size); d.nef went to the Trash.
  SessionBook book(db);
  const std::vector<ListedFile> second = {
      {"a.nef", 100, kWhen}, {"b.nef", 101, kWhen}, {"c.nef", 100, kWhen}};
  // The path is spelled a third way, with "/." at its end. The single entry in the recent list
  // further down proves that no second session was made for it.
  const OpenedSession reopened = book.open(shoot.real + "/.", second, 3);
  EXPECT_EQ(reopened.folder, shoot.real);
  using State = std::map<std::string, std::pair<std::optional<std::string>, int>>;
  // A photo whose decision was undone is still resumed: c.nef comes back without a decision but
  // with its rotation of 180. b.nef is left out because its size went from 100 to 101.
  EXPECT_EQ(resumed(reopened), (State{{"a.nef", {"keep", 90}}, {"c.nef", {std::nullopt, 180}}}));

  const RecentSessions recent = book.recent(5);
  ASSERT_EQ(recent.sessions.size(), 1u);
  EXPECT_EQ(recent.sessions[0].folder, shoot.real);
  EXPECT_EQ(recent.sessions[0].name, "shoot");
  // The count comes from the latest opening, which gave 3, and replaces the 4 of the first.
  EXPECT_EQ(recent.sessions[0].photo_count, 3);
  // a.nef and b.nef (whose file changed: the list says what the session holds).
  EXPECT_EQ(recent.sessions[0].decided, 2);
  EXPECT_TRUE(recent.sessions[0].exists);

  EXPECT_TRUE(book.start_fresh(shoot.real).saved);
  // A fresh start clears decisions and rotations but keeps the photos' entries, so a.nef and c.nef
  // are still resumed, with empty state. b.nef stays out because its size still differs.
  EXPECT_EQ(resumed(book.open(shoot.real, second, 3)),
            (State{{"a.nef", {std::nullopt, 0}}, {"c.nef", {std::nullopt, 0}}}));
  std::filesystem::remove_all(shoot.real);
  // Deleting the folder does not drop its session. The entry stays in the list, marked as not
  // existing, until it is forgotten.
  EXPECT_FALSE(book.recent(5).sessions.at(0).exists);
  EXPECT_TRUE(book.forget(shoot.real).saved);
  EXPECT_TRUE(book.recent(5).sessions.empty());
}

TEST(SessionBook, AMissingFolderOpensNoSession) {
  TestFolder state;
  SessionBook book(state / "sessions.sqlite3");
  const OpenedSession opened = book.open(state / "nowhere", {}, 0);
  // An empty folder in the result tells the caller that there is no session to save into, and the
  // recent list shows that none was recorded.
  EXPECT_TRUE(opened.folder.empty());
  EXPECT_EQ(opened.status.error, "the folder cannot be found");
  EXPECT_TRUE(book.recent(5).sessions.empty());
}

TEST(SessionBook, KeepsChangesInMemoryUntilItsFolderCanBeMadeThenWritesThemInOrder) {
  Shoot shoot;
  TestFolder state;
  // A file stands where the state folder should be.
  write_file(state / "velmora", "in the way");
  // The parent of this path is a regular file, so the database folder cannot be made, whoever runs
  // the test.
  const std::string db = state / "velmora/sessions.sqlite3";
  SessionBook book(db);

  const OpenedSession opened = book.open(shoot.real, {{"a.nef", 100, kWhen}}, 1);
  // The folder is still resolved and reported when nothing can be written, so the caller can go on
  // and save under it.
  EXPECT_EQ(opened.folder, shoot.real);
  EXPECT_FALSE(opened.status.saved);
  ASSERT_TRUE(opened.status.error);
  EXPECT_NE(opened.status.error->find("cannot make"), std::string::npos) << *opened.status.error;
  SaveStatus status = book.save(shoot.real, {file_state("a.nef", "keep")});
  EXPECT_FALSE(status.saved);
  // The opening itself is a kept change, so the first save makes two.
  EXPECT_EQ(status.pending, 2u);
  status = book.save(shoot.real, {file_state("a.nef", "star", 270)});
  // Two changes to the same photo are kept apart and not merged: opening, "keep" and "star" make
  // three.
  EXPECT_EQ(status.pending, 3u);
  // A retry that fails must neither drop a kept change nor add one.
  EXPECT_EQ(book.retry().pending, 3u);

  // With the blocking file gone, one retry makes the folder and writes all three changes.
  std::filesystem::remove(state / "velmora");
  status = book.retry();
  EXPECT_TRUE(status.saved);
  EXPECT_EQ(status.pending, 0u);
  EXPECT_FALSE(status.error);

  // This book knows only what is in the file, so it proves that the changes left the first book's
  // memory.
  SessionBook later(db);
  using State = std::map<std::string, std::pair<std::optional<std::string>, int>>;
  EXPECT_EQ(resumed(later.open(shoot.real, {{"a.nef", 100, kWhen}}, 1)),
            (State{{"a.nef", {"star", 270}}}))
      << "the last of the kept changes wins";
}

// Makes every write past the first byte of a file fail, as on a full disk, while it lives.
class FullDisk {
public:
  // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
  // process. Once ignored, a write past the limit fails with an error instead. Only the soft limit
  // changes, so the destructor can raise it again without privileges.
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  // The limit and the signal handler belong to the whole process, so exactly one object may be in
  // charge of restoring them.
  FullDisk(const FullDisk &) = delete;
  FullDisk &operator=(const FullDisk &) = delete;
  // The limit goes back first. In the other order there would be a moment with the tiny limit in
  // force and the earlier signal action active again.
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(SessionBook, AFullDiskKeepsTheChangeUntilAWriteGoesThrough) {
  Shoot shoot;
  TestFolder state;
  const std::string db = state / "sessions.sqlite3";
  SessionBook book(db);
  // The database is made and the session opened while writing still works, so the one pending
  // change counted below is the save alone.
  ASSERT_TRUE(
      book.open(shoot.real, {{"a.nef", 100, kWhen}, {"b.nef", 100, kWhen}}, 2).status.saved);
  {
    // The scope ends the limit before the next save. The destructor also runs when the ASSERT
    // inside returns early, so later tests do not inherit the limit.
    FullDisk full;
    const SaveStatus status = book.save(shoot.real, {file_state("a.nef", "delete")});
    EXPECT_FALSE(status.saved);
    EXPECT_EQ(status.pending, 1u);
    ASSERT_TRUE(status.error);
  }
  // This save carries the kept change of a.nef with it: no retry is called, yet both photos are
  // resumed by the second book.
  const SaveStatus status = book.save(shoot.real, {file_state("b.nef", "keep")});
  EXPECT_TRUE(status.saved) << status.error.value_or("");
  EXPECT_FALSE(status.error);

  SessionBook later(db);
  EXPECT_EQ(
      resumed(later.open(shoot.real, {{"a.nef", 100, kWhen}, {"b.nef", 100, kWhen}}, 2)).size(),
      2u);
}

TEST(SessionBook, AReadOnlyStateFolderSaysSoAndKeepsTheChange) {
  Shoot shoot;
  TestFolder state;
  const std::string locked = state / "locked";
  std::filesystem::create_directory(locked);
  // This replaces the whole mode: the folder can be read and entered, but neither its owner nor
  // others can write into it.
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // The child may run as another user, who has to pass through both test folders to reach the
  // shoot and the locked folder.
  chmod(shoot.root.path().c_str(), 0755);
  chmod(state.path().c_str(), 0755);
  // Root writes into read-only folders; the check runs as an ordinary user in a child then.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group is dropped first, because after setuid the process no longer has the right to
    // change its group. Exit code 10 tells a failed drop apart from a failed check, which gives 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(10);
    }
    SessionBook book(locked + "/sessions.sqlite3");
    const OpenedSession opened = book.open(shoot.real, {{"a.nef", 100, kWhen}}, 1);
    const SaveStatus status = book.save(shoot.real, {file_state("a.nef", "keep")});
    // Two changes are pending: the opening and the save. The child reports through its exit code,
    // since an EXPECT failing there would not be counted in the parent.
    const bool said = status.error.has_value() && !status.saved && status.pending == 2 &&
                      !opened.status.saved && opened.folder == shoot.real;
    // _exit ends the child without running destructors or exit handlers, so the child's copies of
    // the test folders are not destroyed there and the parent goes on using the real ones.
    _exit(said ? 0 : 1);
  }
  int code = 0;
  ASSERT_EQ(waitpid(child, &code, 0), child);
  // A child killed by a signal has no exit code to read, so this must hold before WEXITSTATUS is
  // used.
  ASSERT_TRUE(WIFEXITED(code));
  EXPECT_EQ(WEXITSTATUS(code), 0);
  EXPECT_FALSE(std::filesystem::exists(locked + "/sessions.sqlite3"));
}

TEST(SessionBook, ADamagedDatabaseIsToldOnceAndReplaced) {
  Shoot shoot;
  TestFolder state;
  const std::string db = state / "sessions.sqlite3";
  // No SQLite file starts with these bytes, so the damage shows in the header already.
  write_file(db, std::string(8192, 'x'));
  SessionBook book(db, clock_at_5);
  const OpenedSession first = book.open(shoot.real, {}, 0);
  ASSERT_TRUE(first.notice);
  EXPECT_NE(first.notice->find("sessions.sqlite3.corrupt-5"), std::string::npos);
  // The fresh database is in use at once: the opening that reports the damage is itself saved.
  EXPECT_TRUE(first.status.saved);
  EXPECT_FALSE(book.open(shoot.real, {}, 0).notice);
  EXPECT_TRUE(std::filesystem::exists(db + ".corrupt-5"));
}

namespace {

// Writes `bytes` bytes to `path` and gives it the modification time kWhen.
void write_file_at_when(const std::string &path, std::size_t bytes) {
  {
    // The stream must be closed before the time is set, as the inner scope ensures. Bytes flushed
    // afterwards would give the file the current time again.
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
  }
  // The first entry leaves the access time alone. The second splits kWhen into 1'700'000'000
  // seconds and 123'456'789 nanoseconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {kWhen / 1'000'000'000, kWhen % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(SessionBook, WithoutAListingMeasuresTheSavedFilesInTheFolder) {
  Shoot shoot;
  TestFolder state;
  SessionBook book(state / "velmora/sessions.sqlite3", clock_at_5);
  // This form of open takes just a photo count, so the book has to look up size and time of the
  // saved files itself.
  const OpenedSession opened = book.open(shoot.real, 5);
  EXPECT_EQ(opened.folder, shoot.real);
  EXPECT_TRUE(opened.saved.empty());
  // None of these files exists yet. Saving a state needs the folder, not the photo.
  for (const char *name : {"a.nef", "b.nef", "c.nef", "d.nef", "e.nef"}) {
    EXPECT_TRUE(book.save(opened.folder, {file_state(name, "keep")}).saved);
  }
  EXPECT_TRUE(book.mark_moved(opened.folder, {"d.nef"}, "trash").saved);
  write_file_at_when(shoot.real + "/a.nef", 100); // unchanged
  write_file_at_when(shoot.real + "/b.nef", 101); // edited since
  // c.nef is gone; d.nef went to the Trash and came back; e.nef is now a folder.
  write_file_at_when(shoot.real + "/d.nef", 100);
  // The name is there again but is no file, so its saved state must not be resumed.
  std::filesystem::create_directory(shoot.real + "/e.nef");
  // This file is on disk without a saved state, and it must not show up among the resumed photos.
  write_file_at_when(shoot.real + "/unsaved.nef", 100);

  using State = std::map<std::string, std::pair<std::optional<std::string>, int>>;
  // d.nef has the saved size and time again and is still left out, because it was marked as moved.
  EXPECT_EQ(resumed(book.open(shoot.link, 5)), (State{{"a.nef", {"keep", 0}}}));
  // The same answer as for the folder's own listing.
  const std::vector<ListedFile> listing = {{"a.nef", 100, kWhen},
                                           {"b.nef", 101, kWhen},
                                           {"d.nef", 100, kWhen},
                                           {"unsaved.nef", 100, kWhen}};
  EXPECT_EQ(resumed(book.open(shoot.real, listing, 4)), resumed(book.open(shoot.real, 4)));
  // The count given is what the session records.
  EXPECT_EQ(book.recent(1).sessions.at(0).photo_count, 4);
}

TEST(SessionBook, ChangesFindTheFolderAsOpeningDoesAndRefuseAPathOfNone) {
  Shoot shoot;
  TestFolder state;
  SessionBook book(state / "sessions.sqlite3");
  ASSERT_EQ(book.open(shoot.link, {{"a.nef", 100, kWhen}}, 1).folder, shoot.real);

  // Through the link, with "." and a trailing "/": the session opened above.
  EXPECT_TRUE(book.save(shoot.link + "/./", {file_state("a.nef", "keep")}).saved);
  EXPECT_EQ(resumed(book.open(shoot.real, {{"a.nef", 100, kWhen}}, 1)).at("a.nef").first, "keep");

  // Each case pairs a path with the exact message that every changing call and open must give for
  // it.
  struct Case {
    std::string path;
    const char *error;
  };
  // The form of the path is judged before the disk: shoot.real + "/../shoot" would lead to an
  // existing folder and is refused all the same. The NUL is added as a one-character string,
  // because a plain literal would end at it.
  const Case cases[] = {
      {"", "no folder was given"},
      {"shoot", "the folder path is not absolute"},
      {"./shoot", "the folder path is not absolute"},
      {shoot.real + "/../shoot", "the folder path holds \"..\""},
      {shoot.real + "/..", "the folder path holds \"..\""},
      {shoot.real + std::string(1, '\0') + "x", "the folder path holds a NUL character"},
      {shoot.real + "/missing", "the folder cannot be found"},
      {shoot.real + "/a.nef", "the folder cannot be found"},
  };
  std::filesystem::create_directory(shoot.real + "/..x"); // a name with dots is fine
  // With this file in place, the last case is a path that exists but is not a folder, and it gets
  // the same message as a missing one.
  write_file(shoot.real + "/a.nef", "raw");
  for (const Case &c : cases) {
    // Failure messages show the path up to its NUL. Without one, find returns npos and substr
    // keeps the whole path.
    const std::string shown = c.path.substr(0, c.path.find('\0'));
    const SaveStatus saved = book.save(c.path, {file_state("a.nef", "delete")});
    EXPECT_FALSE(saved.saved) << shown;
    EXPECT_EQ(saved.error, c.error) << shown;
    EXPECT_EQ(book.start_fresh(c.path).error, c.error) << shown;
    EXPECT_EQ(book.mark_moved(c.path, {"a.nef"}, "trash").error, c.error) << shown;
    // Forgetting is allowed for a folder that no longer exists, so those two cases are skipped.
    // The text is wrapped in std::string because comparing two char pointers would compare
    // addresses.
    if (std::string(c.error) != "the folder cannot be found") {
      EXPECT_EQ(book.forget(c.path).error, c.error) << shown;
    }
    EXPECT_EQ(book.open(c.path, {}, 0).status.error, c.error) << shown;
  }
  // Saving without opening first makes the session, which is why two sessions are counted below.
  EXPECT_TRUE(book.save(shoot.real + "/..x", {file_state("b.nef", "star")}).saved);

  // Nothing refused reached the saved session, and no other session was made.
  EXPECT_EQ(resumed(book.open(shoot.real, {{"a.nef", 100, kWhen}}, 1)).at("a.nef").first, "keep");
  const RecentSessions recent = book.recent(5);
  ASSERT_EQ(recent.sessions.size(), 2U);
  EXPECT_TRUE(recent.status.saved) << "a refusal leaves nothing to retry";

  // A folder that is gone can still be forgotten from the list.
  std::filesystem::remove_all(shoot.real + "/..x");
  EXPECT_TRUE(book.forget(shoot.real + "/..x").saved);
  EXPECT_EQ(book.recent(5).sessions.size(), 1U);
}

// A memory card's photos are saved under their paths below the opened folder: two files of
// one name in two sub-folders keep states of their own, and nothing outside the folder counts.
TEST(SessionBook, ACardRootResumesThePhotosOfItsSubFolders) {
  Shoot shoot;
  TestFolder state;
  SessionBook book(state / "velmora/sessions.sqlite3", clock_at_5);
  std::filesystem::create_directories(shoot.real + "/DCIM/100NIKON");
  std::filesystem::create_directories(shoot.real + "/DCIM/101NIKON");
  write_file_at_when(shoot.real + "/DCIM/100NIKON/DSC_0001.NEF", 100);
  write_file_at_when(shoot.real + "/DCIM/101NIKON/DSC_0001.NEF", 100);
  // This file has the size and time of the saved state "../outside.nef", so only its place outside
  // the folder can keep it from being resumed.
  write_file_at_when(shoot.root / "outside.nef", 100);
  const OpenedSession opened = book.open(shoot.real, 2);
  // The save accepts all three names, including the one that leads out of the folder. The
  // filtering happens when the folder is opened.
  ASSERT_TRUE(book.save(opened.folder, {file_state("DCIM/100NIKON/DSC_0001.NEF", "keep"),
                                        file_state("DCIM/101NIKON/DSC_0001.NEF", "delete", 90),
                                        file_state("../outside.nef", "star")})
                  .saved);

  using State = std::map<std::string, std::pair<std::optional<std::string>, int>>;
  EXPECT_EQ(resumed(book.open(shoot.link, 2)),
            (State{{"DCIM/100NIKON/DSC_0001.NEF", {"keep", 0}},
                   {"DCIM/101NIKON/DSC_0001.NEF", {"delete", 90}}}));
  // The move is matched by the whole relative path, so the photo of the same name in 100NIKON
  // keeps its state.
  EXPECT_TRUE(book.mark_moved(opened.folder, {"DCIM/101NIKON/DSC_0001.NEF"}, "trash").saved);
  EXPECT_EQ(resumed(book.open(shoot.real, 2)),
            (State{{"DCIM/100NIKON/DSC_0001.NEF", {"keep", 0}}}));
}

namespace {

// Built on file_state, so the marks belong to a file of 100 bytes changed at kWhen, as in the
// listings.
SavedPhoto marked(std::string name, std::optional<std::string> decision, int stars,
                  std::optional<std::string> label) {
  SavedPhoto photo = file_state(std::move(name), std::move(decision));
  photo.stars = stars;
  photo.label = std::move(label);
  return photo;
}

// name -> (stars, label) of what a reopened folder resumes.
std::map<std::string, std::pair<int, std::optional<std::string>>>
marks_of(const OpenedSession &session) {
  std::map<std::string, std::pair<int, std::optional<std::string>>> marks;
  for (const SavedPhoto &photo : session.saved) {
    marks[photo.name] = {photo.stars, photo.label};
  }
  return marks;
}

using Marks = std::map<std::string, std::pair<int, std::optional<std::string>>>;

} // namespace

TEST(SessionBook, StarsLabelsAndTheViewComeBackAndAFreshStartForgetsTheMarksOnly) {
  Shoot shoot;
  TestFolder state;
  const std::string db = state / "velmora/sessions.sqlite3";
  const std::vector<ListedFile> files = {{"a.nef", 100, kWhen}, {"b.nef", 100, kWhen}};
  {
    SessionBook book(db);
    const OpenedSession opened = book.open(shoot.link, files, 2);
    // No view yet is nullopt, which is different from a view that was saved as an empty string.
    EXPECT_EQ(opened.view, std::nullopt);
    EXPECT_TRUE(book.save(opened.folder, {marked("a.nef", "keep", 4, "green")}).saved);
    EXPECT_TRUE(book.save(opened.folder, {marked("b.nef", "star", 0, "blue")}).saved);
    // Undo writes the earlier marks back.
    EXPECT_TRUE(book.save(opened.folder, {marked("b.nef", "star", 0, std::nullopt)}).saved);
    // Saved through the link and read back through the real path, so the view follows the same
    // folder lookup as the photos.
    EXPECT_TRUE(book.save_view(shoot.link, R"({"show":"keeps","minStars":3})").saved);
  }
  SessionBook book(db);
  const OpenedSession reopened = book.open(shoot.real, files, 2);
  EXPECT_EQ(marks_of(reopened), (Marks{{"a.nef", {4, "green"}}, {"b.nef", {0, std::nullopt}}}));
  EXPECT_EQ(reopened.view, R"({"show":"keeps","minStars":3})");
  // Both sides are compared as dumped text, so the order of the keys counts, while parsing the
  // expected text removes its line breaks. The view travels as a JSON string with escaped quotes,
  // not as a nested object.
  EXPECT_EQ(to_json(reopened).dump(),
            nlohmann::ordered_json::parse(R"({"folder": ")" + shoot.real + R"(", "saved": [
                  {"fileName": "a.nef", "decision": "keep", "rotation": 0, "stars": 4,
                   "label": "green"},
                  {"fileName": "b.nef", "decision": "star", "rotation": 0, "stars": 0,
                   "label": null}],
                 "notice": null, "status": {"saved": true, "pending": 0, "error": null},
                 "view": "{\"show\":\"keeps\",\"minStars\":3}"})")
                .dump());

  EXPECT_TRUE(book.start_fresh(shoot.real).saved);
  const OpenedSession fresh = book.open(shoot.real, files, 2);
  EXPECT_EQ(marks_of(fresh), (Marks{{"a.nef", {0, std::nullopt}}, {"b.nef", {0, std::nullopt}}}));
  EXPECT_EQ(fresh.view, R"({"show":"keeps","minStars":3})") << "the view is not a mark";
}

TEST(SessionBook, RefusesMarksAndViewsThatCannotBeSavedAndSavesNothingOfThem) {
  Shoot shoot;
  TestFolder state;
  SessionBook book(state / "sessions.sqlite3");
  const std::vector<ListedFile> files = {{"a.nef", 100, kWhen}, {"b.nef", 100, kWhen}};
  ASSERT_TRUE(book.open(shoot.real, files, 2).status.saved);
  // This value shows later whether a refused view replaced the saved one. It is not JSON, so the
  // book does not require a view to be.
  ASSERT_TRUE(book.save_view(shoot.real, "before").saved);

  struct Case {
    SavedPhoto bad;
    const char *error;
  };
  // 6 and -1 lie just outside the allowed range of 0 to 5, and "Red" shows that labels are
  // compared with their case.
  const Case cases[] = {
      {marked("b.nef", "keep", 6, std::nullopt), "stars must be 0 to 5, not 6"},
      {marked("b.nef", "keep", -1, std::nullopt), "stars must be 0 to 5, not -1"},
      {marked("b.nef", "keep", 2, "purple"),
       "the label must be red, yellow, green or blue, not \"purple\""},
      {marked("b.nef", "keep", 2, "Red"),
       "the label must be red, yellow, green or blue, not \"Red\""},
  };
  for (const Case &c : cases) {
    // The good file beside the bad one is not saved either: a photo's files go together.
    const SaveStatus status = book.save(shoot.real, {marked("a.nef", "keep", 3, "red"), c.bad});
    EXPECT_FALSE(status.saved) << c.error;
    EXPECT_EQ(status.error, c.error);
    // A refusal is unlike a failed write: the change is not kept, because trying it again could
    // not succeed.
    EXPECT_EQ(status.pending, 0U) << "nothing is left to retry";
  }
  // One byte over the limit, the smallest view that must be refused.
  const std::string too_long(kMaxViewBytes + 1, 'v');
  const SaveStatus long_view = book.save_view(shoot.real, too_long);
  EXPECT_FALSE(long_view.saved);
  EXPECT_EQ(long_view.error, "the view is larger than 64 KiB");
  EXPECT_EQ(book.save_view(state / "nowhere", "x").error, "the folder cannot be found");
  EXPECT_EQ(book.save_view("relative", "x").error, "the folder path is not absolute");

  const OpenedSession opened = book.open(shoot.real, files, 2);
  // a.nef was part of each refused save and has no entry, so none of the batches was written in
  // part.
  EXPECT_TRUE(opened.saved.empty());
  EXPECT_EQ(opened.view, "before");
  // The largest view allowed is saved, and later saves go through.
  const std::string longest(kMaxViewBytes, 'v');
  EXPECT_TRUE(book.save_view(shoot.real, longest).saved);
  // A refused change that had stayed in the queue would show up here, as a save that cannot go
  // through.
  EXPECT_TRUE(book.save(shoot.real, {marked("a.nef", "keep", 5, "yellow")}).saved);
  const OpenedSession later = book.open(shoot.real, files, 2);
  EXPECT_EQ(later.view, longest);
  EXPECT_EQ(marks_of(later), (Marks{{"a.nef", {5, "yellow"}}}));
}
