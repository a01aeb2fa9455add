/*
 * Checks moving photos to the Trash and deleting them for good, on real files and with the
 * sidecars that belong to them. The Trash tests redirect GLib to a private home and data folder
 * before main() starts, and their fixture confirms this and empties that Trash before each test.
 * Files are then trashed, looked up through their .trashinfo records and moved back, which proves
 * that the recorded paths are exact. The deletion tests need no GLib setup and work in a folder of
 * their own. Both groups share one table of sidecar cases, and both use a progress watcher to stop
 * a run part way.
 */
#include "../../test_folder.hpp"
#include "commands/files/trash.hpp"
#include "commands/folders/folders.hpp"
#include "progress_watcher.hpp"
#include "text/path_escape.hpp"

#include <algorithm>
#include <cstring>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GLib reads HOME and XDG_DATA_HOME once per process and caches them, so the Trash used by
// these tests is set up before main() runs, ahead of any GLib call. Every test below first
// checks that GLib really sees this folder, so the user's own Trash is never touched.
class TrashSandbox {
public:
  // Members are built before this body runs, so root_ already exists when its paths go into the
  // environment. The last argument of setenv makes it replace values the user's session has set.
  TrashSandbox() {
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "data");
  }
  std::string home() const { return root_ / "home"; }
  std::string data() const { return root_ / "data"; }
  // The desktop Trash lives in a Trash folder under the data folder, with the moved files in
  // "files" and one record for each in "info".
  std::string trash() const { return root_ / "data/Trash"; }

private:
  TestFolder root_;
};

// The static local is built on the first call and shared by later ones, so callers get the same
// folders however the initialisation order falls out.
const TrashSandbox &sandbox() {
  static const TrashSandbox instance;
  return instance;
}

// The comma expression calls sandbox() for its side effect and then yields true. Since this is a
// namespace-scope variable, the call happens during start-up, and nothing needs to read the value.
[[maybe_unused]] const bool kSandboxReady = (sandbox(), true);

// Strings that GLib allocates have to be released with g_free, not with delete, which is what
// unique_ptr would use by default.
struct GFreeDeleter {
  void operator()(gchar *text) const { g_free(text); }
};

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code missing;
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  // That matters for the Trash, whose subfolders are gone after SetUp until something is trashed.
  for (const auto &entry : std::filesystem::directory_iterator(folder, missing)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The original path a .trashinfo file records (its Path= line, percent-decoded).
std::optional<std::string> recorded_path(const std::string &info_file) {
  const std::string info = read_file(info_file);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // prefix test.
  if (info.rfind("[Trash Info]\n", 0) != 0) {
    return std::nullopt;
  }
  const std::size_t start = info.find("\nPath=");
  if (start == std::string::npos || info.find("\nDeletionDate=") == std::string::npos) {
    return std::nullopt;
  }
  // The six characters are the newline plus "Path=". In "[Trash Info]\nPath=/a%20b\n" the match
  // starts at 12, the newline that ends the header, so the value starts at 18 and is "/a%20b",
  // which decodes to "/a b".
  const std::size_t value = start + 6;
  const std::string escaped = info.substr(value, info.find('\n', value) - value);
  std::unique_ptr<gchar, GFreeDeleter> path(g_uri_unescape_string(escaped.c_str(), nullptr));
  // GLib returns null for a malformed escape, which is passed on here as no path. The decoded
  // bytes are not required to be UTF-8, so names in other encodings come through unchanged.
  return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

// Restores `original` from the Trash the way a file manager does (by its .trashinfo record).
bool restore(const std::string &original) {
  const std::string trash = sandbox().trash();
  for (const std::string &info_name : names_in(trash + "/info")) {
    // Matching on the recorded path rather than on the file name finds the right entry even if the
    // Trash stored it under another name. A record that could not be read has no value, never
    // equals the path and is skipped.
    if (recorded_path(trash + "/info/" + info_name) != original) {
      continue;
    }
    // "IMG_0001.ARW.trashinfo" in info belongs to "IMG_0001.ARW" in files.
    const std::string stored = info_name.substr(0, info_name.size() - std::strlen(".trashinfo"));
    // The record is removed after the move has worked, so a failed rename leaves the entry whole.
    // The rename needs the original folder to exist still.
    return std::rename((trash + "/files/" + stored).c_str(), original.c_str()) == 0 &&
           std::remove((trash + "/info/" + info_name).c_str()) == 0;
  }
  return false;
}

class TrashFiles : public testing::Test {
protected:
  // The two assertions must stay ahead of the first removal: if GLib points elsewhere, SetUp
  // returns there and the test body does not run.
  void SetUp() override {
    ASSERT_EQ(std::string(g_get_user_data_dir()), sandbox().data())
        << "GLib cached another data folder; refusing to touch a real Trash";
    ASSERT_EQ(std::string(g_get_home_dir()), sandbox().home());
    std::filesystem::remove_all(sandbox().trash());
    // The space in the folder name has to be percent-encoded in each record, so even restoring a
    // plainly named photo passes through the decoding. The process id keeps the folder name
    // distinct between runs.
    photos_ = sandbox().home() + "/photos " + std::to_string(getpid());
    std::filesystem::remove_all(photos_);
    std::filesystem::create_directories(photos_);
  }
  void TearDown() override { std::filesystem::remove_all(photos_); }

  std::string photo(const std::string &name, const std::string &content) {
    const std::string path = photos_ + "/" + name;
    write_file(path, content);
    return path;
  }

  std::string photos_;
};

TEST_F(TrashFiles, SecondOfThreeMissing) {
  const std::string first = photo("IMG_0001.ARW", "first");
  const std::string missing = photos_ + "/IMG_0002.ARW";
  const std::string third = photo("IMG_0003.ARW", "third");
  const std::string bystander = photo("IMG_0004.ARW", "stays");

  const TrashResult result = trash_files({first, missing, third});

  EXPECT_EQ(
      to_json(result).dump(),
      R"j({"results":[{"file":")j" + first + R"j(","success":true,"error":null},)j" +
          R"j({"file":")j" + missing + R"j(","success":false,"error":"Trash operation failed"},)j" +
          R"j({"file":")j" + third +
          R"j(","success":true,"error":null}],"sidecars":[],"succeeded":2,"failed":1,"cancelled":false})j");
  EXPECT_EQ(names_in(photos_), std::vector<std::string>{"IMG_0004.ARW"});
  EXPECT_EQ(read_file(bystander), "stays");
  EXPECT_EQ(names_in(sandbox().trash() + "/files"),
            (std::vector<std::string>{"IMG_0001.ARW", "IMG_0003.ARW"}));
  // Names and records must pair up one to one; the missing photo may not leave a record without a
  // file.
  EXPECT_EQ(names_in(sandbox().trash() + "/info"),
            (std::vector<std::string>{"IMG_0001.ARW.trashinfo", "IMG_0003.ARW.trashinfo"}));

  ASSERT_TRUE(restore(first));
  ASSERT_TRUE(restore(third));
  EXPECT_EQ(read_file(first), "first");
  EXPECT_EQ(read_file(third), "third");
  EXPECT_FALSE(exists_no_follow(missing));
}

TEST_F(TrashFiles, AwkwardNamesAreTrashedAndRestorable) {
  // The last name tests the escaping itself: a literal "%41" must be recorded with its percent
  // sign encoded, or decoding would turn it into "A" and the photo would no longer be found under
  // its own path.
  const std::vector<std::string> names = {
      "with space.jpg",          "double \"quote\".NEF",
      "back\\slash.cr2",         "new\nline.arw",
      "single 'quote' $(x).jpg", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9.dng",
      "invalid \xE9\xFF.raf",    "percent %41 #hash?.jpg"};
  std::vector<std::string> paths;
  for (const std::string &name : names) {
    paths.push_back(photo(name, "content of " + name));
  }

  const TrashResult result = trash_files(paths);

  EXPECT_EQ(result.succeeded, names.size());
  EXPECT_EQ(result.failed, 0U);
  EXPECT_TRUE(names_in(photos_).empty());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(result.results[i].file, paths[i]);
    ASSERT_TRUE(restore(paths[i])) << names[i];
    EXPECT_EQ(read_file(paths[i]), "content of " + names[i]);
  }
}

// A Latin-1 name and a name holding a literal U+FFFD look alike once shown; trashing one
// through its listed path (as the bridge hands it over) must move that file and no other.
TEST_F(TrashFiles, ListedPathsOfLookAlikeNamesTrashOnlyTheirOwnFile) {
  const std::string latin1 = photo("caf\xE9.jpg", "latin-1");
  const std::string literal = photo("caf\xEF\xBF\xBD.jpg", "literal");
  const ListFolderResult listed = list_folder(photos_);
  ASSERT_EQ(listed.files.size(), 2U);
  // The two names must differ in the listing even though they would look the same on screen, or
  // unescaping could not tell which file is meant.
  ASSERT_NE(listed.files[0].path, listed.files[1].path);

  for (const FileEntry &entry : listed.files) {
    const std::string target = unescape_path(entry.path);
    const std::string other = target == latin1 ? literal : latin1;
    const std::string other_content = read_file(other);

    const TrashResult result = trash_files({target});

    EXPECT_EQ(result.succeeded, 1U);
    // The call was given the real bytes, yet the JSON carries the escaped form, the same text the
    // listing gave, so the two can be matched.
    EXPECT_EQ(to_json(result)["results"][0]["file"], entry.path);
    EXPECT_FALSE(exists_no_follow(target));
    EXPECT_EQ(read_file(other), other_content) << "the other file was touched";
    // Putting the file back gives the second round both files again, so each of the two names is
    // once the target and once the neighbour.
    ASSERT_TRUE(restore(target));
  }
}

// Each file is reported as it is done; a stop request ends the run before the next file, and
// what was moved stays moved and is listed.
TEST_F(TrashFiles, ReportsEachFileAndStopsBeforeTheNextWhenAsked) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 5; ++i) {
    paths.push_back(photo("IMG_" + std::to_string(i) + ".NEF", "photo " + std::to_string(i)));
  }
  ProgressWatcher watcher;
  watcher.stop_when = [](const OperationProgress &progress) { return progress.done == 2; };

  const TrashResult result = trash_files(paths, watcher.control());

  EXPECT_TRUE(result.cancelled);
  ASSERT_EQ(result.results.size(), 2U);
  EXPECT_EQ(result.results[0].file, paths[0]);
  EXPECT_EQ(result.results[1].file, paths[1]);
  EXPECT_EQ(result.succeeded, 2U);
  EXPECT_EQ(to_json(result)["cancelled"], true);
  // The byte counts stay at 0 because this operation counts files alone. The first report comes
  // before any file is handled, which makes three reports for two moved photos.
  EXPECT_EQ(watcher.reports,
            (std::vector<OperationProgress>{{0, 5, 0, 0}, {1, 5, 0, 0}, {2, 5, 0, 0}}));
  EXPECT_EQ(names_in(photos_), (std::vector<std::string>{"IMG_3.NEF", "IMG_4.NEF", "IMG_5.NEF"}));
  EXPECT_EQ(names_in(sandbox().trash() + "/files"),
            (std::vector<std::string>{"IMG_1.NEF", "IMG_2.NEF"}));

  // A new watcher is needed because a stop source cannot be reset: the first one would cancel this
  // run as well.
  ProgressWatcher rest;
  const TrashResult finished = trash_files({paths[2], paths[3], paths[4]}, rest.control());
  EXPECT_FALSE(finished.cancelled);
  EXPECT_EQ(finished.succeeded, 3U);
  EXPECT_EQ(rest.reports, (std::vector<OperationProgress>{
                              {0, 3, 0, 0}, {1, 3, 0, 0}, {2, 3, 0, 0}, {3, 3, 0, 0}}));
}

TEST_F(TrashFiles, RelativePathsAndEmptyLists) {
  const std::string kept = photo("a.jpg", "a");
  EXPECT_EQ(to_json(trash_files({})).dump(),
            R"j({"results":[],"sidecars":[],"succeeded":0,"failed":0,"cancelled":false})j");
  EXPECT_EQ(
      to_json(trash_files({"a.jpg", ""})).dump(),
      R"j({"results":[{"file":"a.jpg","success":false,"error":"Path must be absolute"},)j"
      R"j({"file":"","success":false,"error":"Path must be absolute"}],"sidecars":[],"succeeded":0,"failed":2,"cancelled":false})j");
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(names_in(sandbox().trash() + "/files").empty());
}

// Turns either outcome into one string, so a test can compare a refusal and a result in the same
// way, and a wrong kind of outcome shows its content in the failure message.
std::string dump(const std::variant<TrashResult, CommandRejection> &outcome) {
  if (const auto *rejection = std::get_if<CommandRejection>(&outcome)) {
    return "rejected: " + rejection->message;
  }
  return to_json(std::get<TrashResult>(outcome)).dump();
}

TEST(DeletePermanent, RefusedWithoutConfirmationTouchingNothing) {
  TestFolder folder;
  write_file(folder / "a.jpg", "a");
  EXPECT_EQ(dump(delete_permanent({folder / "a.jpg"}, false)), "rejected: Must set confirm=true");
  // The confirmation is demanded even when there is nothing to delete.
  EXPECT_EQ(dump(delete_permanent({}, false)), "rejected: Must set confirm=true");
  EXPECT_EQ(read_file(folder / "a.jpg"), "a");
}

TEST(DeletePermanent, RemovesFilesAndLinksNeverFolders) {
  TestFolder folder;
  const std::string file = folder / "new\nline \"q\" \\ caf\xE9.jpg";
  write_file(file, "gone");
  write_file(folder / "target.jpg", "target");
  const std::string link = folder / "link.jpg";
  ASSERT_EQ(symlink((folder / "target.jpg").c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
  const std::string missing = folder / "missing.jpg";

  const auto outcome =
      delete_permanent({file, "relative.jpg", missing, folder / "sub", link}, true);

  ASSERT_TRUE(std::holds_alternative<TrashResult>(outcome));
  const TrashResult &result = std::get<TrashResult>(outcome);
  // Five paths go in and four results come out, since the relative one is skipped. The later ones
  // move up by one: index 1 is the missing file, 2 the folder and 3 the link.
  ASSERT_EQ(result.results.size(), 4U);
  EXPECT_EQ(to_json(result.results[1]).dump(),
            R"j({"file":")j" + missing +
                R"j(","success":false,"error":"No such file or directory (os error 2)"})j");
  EXPECT_EQ(to_json(result.results[2]).dump(),
            R"j({"file":")j" + folder / "sub" +
                R"j(","success":false,"error":"Is a directory (os error 21)"})j");
  EXPECT_EQ(result.results[0].file, file);
  EXPECT_TRUE(result.results[0].success);
  EXPECT_TRUE(result.results[3].success);
  EXPECT_EQ(result.succeeded, 2U);
  EXPECT_EQ(result.failed, 2U);
  EXPECT_FALSE(exists_no_follow(file));
  EXPECT_FALSE(exists_no_follow(link));
  // Deleting the link removes the link itself; the photo it points to must survive.
  EXPECT_EQ(read_file(folder / "target.jpg"), "target");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
}

// Skipped relative paths count as handled in the progress; a stop request ends the run before
// the next file, and what was removed is listed.
TEST(DeletePermanent, ReportsEachFileAndStopsBeforeTheNextWhenAsked) {
  TestFolder folder;
  const std::vector<std::string> files = {folder / "a.jpg", "relative.jpg", folder / "b.jpg",
                                          folder / "c.jpg"};
  for (const std::string &file : {files[0], files[2], files[3]}) {
    write_file(file, "x");
  }
  ProgressWatcher watcher;
  // The count of 3 is reached after a.jpg, the skipped relative path and b.jpg, so the run stops
  // with two files removed and c.jpg untouched.
  watcher.stop_when = [](const OperationProgress &progress) { return progress.done == 3; };

  const auto outcome = delete_permanent(files, true, watcher.control());

  EXPECT_EQ(dump(outcome),
            R"j({"results":[{"file":")j" + files[0] +
                R"j(","success":true,"error":null},{"file":")j" + files[2] +
                R"j(","success":true,"error":null}],"sidecars":[],"succeeded":2,"failed":0,)j"
                R"j("cancelled":true})j");
  EXPECT_EQ(watcher.reports, (std::vector<OperationProgress>{
                                 {0, 4, 0, 0}, {1, 4, 0, 0}, {2, 4, 0, 0}, {3, 4, 0, 0}}));
  EXPECT_FALSE(exists_no_follow(files[0]));
  EXPECT_FALSE(exists_no_follow(files[2]));
  EXPECT_EQ(read_file(files[3]), "x") << "the file after the stop is left alone";
}

TEST(DeletePermanent, EmptyListAndRelativeOnly) {
  EXPECT_EQ(dump(delete_permanent({}, true)),
            R"j({"results":[],"sidecars":[],"succeeded":0,"failed":0,"cancelled":false})j");
  // With nothing but relative paths the run looks like an empty one: no results and no failures,
  // so the caller gets no sign of the skipped entries.
  EXPECT_EQ(dump(delete_permanent({"a.jpg", "./b.jpg"}, true)),
            R"j({"results":[],"sidecars":[],"succeeded":0,"failed":0,"cancelled":false})j");
}

} // namespace

// Which sidecars go with which photos, whether a photo goes to the Trash or is deleted.
struct SidecarMoveCase {
  const char *name;
  std::vector<std::string> folder; // every file in the photos' folder
  std::vector<std::string> moved;  // the photos handed in
  std::vector<std::string> left;   // what stays in the folder
};

// What should go is not listed but worked out as folder minus left. In the third case that is
// DSC_1.JPG and DSC_1.JPG.xmp: the long name ties the sidecar to the JPEG, while DSC_1.xmp is
// still needed by the RAW. In the last case the sidecar names a different photo and stays.
const SidecarMoveCase kSidecarMoves[] = {
    {"both name styles go with the photo",
     {"IMG_1.NEF", "IMG_1.xmp", "IMG_1.NEF.xmp", "IMG_2.NEF", "IMG_2.xmp"},
     {"IMG_1.NEF"},
     {"IMG_2.NEF", "IMG_2.xmp"}},
    {"a pair takes its shared sidecar",
     {"DSC_1.NEF", "DSC_1.JPG", "DSC_1.xmp", "DSC_1.NEF.xmp"},
     {"DSC_1.NEF", "DSC_1.JPG"},
     {}},
    {"the JPEG alone leaves the sidecar its RAW still uses",
     {"DSC_1.NEF", "DSC_1.JPG", "DSC_1.xmp", "DSC_1.JPG.xmp"},
     {"DSC_1.JPG"},
     {"DSC_1.NEF", "DSC_1.xmp"}},
    {"a photo without a sidecar moves alone",
     {"IMG_3.jpg", "IMG_4.jpg.xmp"},
     {"IMG_3.jpg"},
     {"IMG_4.jpg.xmp"}},
};

// Takes its argument by value, so the case tables stay as written while the copy is sorted to
// match names_in.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The moved photos and the folder's sidecars that are not among `left`.
std::vector<std::string> expected_gone(const SidecarMoveCase &c) {
  std::vector<std::string> gone;
  for (const std::string &name : c.folder) {
    if (std::find(c.left.begin(), c.left.end(), name) == c.left.end()) {
      gone.push_back(name);
    }
  }
  return sorted(gone);
}

TEST_F(TrashFiles, SidecarsGoToTheTrashWithTheirPhotosAndComeBackWithThem) {
  for (const SidecarMoveCase &c : kSidecarMoves) {
    // SetUp runs once for the whole test, so each case clears up for itself. The second and third
    // both use DSC_1.NEF, and photos restored by one case would otherwise still lie in the folder
    // for the next.
    std::filesystem::remove_all(sandbox().trash());
    std::filesystem::remove_all(photos_);
    std::filesystem::create_directories(photos_);
    std::vector<std::string> paths;
    for (const std::string &name : c.folder) {
      photo(name, "content of " + name);
    }
    for (const std::string &name : c.moved) {
      paths.push_back(photos_ + "/" + name);
    }
    const TrashResult result = trash_files(paths);
    EXPECT_EQ(result.succeeded, c.moved.size()) << c.name;
    EXPECT_EQ(result.results.size(), c.moved.size()) << c.name << ": sidecars are not photos";
    for (const FileOpResult &sidecar : result.sidecars) {
      EXPECT_TRUE(sidecar.success) << c.name << ": " << sidecar.file;
    }
    EXPECT_EQ(names_in(photos_), sorted(c.left)) << c.name;
    const std::vector<std::string> gone = expected_gone(c);
    // With the Trash emptied beforehand no stored name can clash, so the files there should carry
    // exactly their original names.
    EXPECT_EQ(names_in(sandbox().trash() + "/files"), gone) << c.name;
    // Each is an entry of its own in the Trash, and comes back to where it was.
    for (const std::string &name : gone) {
      EXPECT_TRUE(restore(photos_ + "/" + name)) << c.name << ": " << name;
      EXPECT_EQ(read_file(photos_ + "/" + name), "content of " + name);
    }
  }
}

TEST(DeletePermanent, TakesTheSidecarsOfEachPhotoRemoved) {
  for (const SidecarMoveCase &c : kSidecarMoves) {
    TestFolder folder;
    std::vector<std::string> paths;
    for (const std::string &name : c.folder) {
      write_file(folder / name, name);
    }
    for (const std::string &name : c.moved) {
      paths.push_back(folder / name);
    }
    auto outcome = delete_permanent(paths, true);
    ASSERT_TRUE(std::holds_alternative<TrashResult>(outcome));
    const TrashResult &result = std::get<TrashResult>(outcome);
    EXPECT_EQ(result.succeeded, c.moved.size()) << c.name;
    // Moved photos, their sidecars and what is left must add up to the whole folder: in the first
    // case 2 + 1 + 2 = 5.
    EXPECT_EQ(result.sidecars.size() + c.moved.size() + c.left.size(), c.folder.size()) << c.name;
    EXPECT_EQ(names_in(folder.path()), sorted(c.left)) << c.name;
  }
  // A photo that could not be removed keeps its sidecar.
  TestFolder folder;
  write_file(folder / "a.xmp", "sidecar");
  // The photo a.nef was never written, so its removal fails and a.xmp, which matches it by name,
  // has to stay.
  auto outcome = delete_permanent({folder / "a.nef"}, true);
  EXPECT_EQ(std::get<TrashResult>(outcome).failed, 1U);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a.xmp"});
}
