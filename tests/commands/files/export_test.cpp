/*
 * Exercises the export of photos into a folder by running it on real files in a fresh test folder,
 * then comparing the returned result, often as its full JSON text, with what is on disk. Shared
 * helpers list a folder in sorted order and read permission bits, so a leftover temporary or a
 * changed mode shows up in a plain comparison. The progress tests pass in a watcher's control,
 * which records reports and can ask for a stop from inside the running copy. Smaller tables of
 * cases pin down the path joining and last-component rules, and the last test covers which
 * sidecars travel with the exported photos.
 */
#include "../../test_folder.hpp"
#include "commands/files/export.hpp"
#include "progress_watcher.hpp"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Directory iteration has no fixed order, hence the sort. It goes by byte value, so capitals come
// before small letters: "Keeps" is listed ahead of "a.nef". Names that start with a dot are listed
// too, and a missing folder throws.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t permission_bits(const std::string &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file
  // with st_mode 0100640 gives 0640.
  return info.st_mode & 07777;
}

TEST(ExportToFolder, CopiesIntoExistingFolderKeepingOtherFiles) {
  TestFolder photos;
  const std::string a = photos / "a.jpg";
  const std::string same = photos / "same.ARW";
  const std::string missing = photos / "missing.jpg";
  write_file(a, "alpha");
  // Setting the mode after the write makes it exact whatever the umask is. The two photos get
  // different modes, so a copy that used one fixed mode for both would be caught.
  chmod(a.c_str(), 0640);
  write_file(same, "new content");
  chmod(same.c_str(), 0755);
  const std::string dest = photos / "Favourites";
  std::filesystem::create_directories(dest);
  write_file(dest + "/other.txt", "keep me");
  write_file(dest + "/same.ARW", "old");

  // The missing file stands between two good ones, which shows that a failure does not end the run
  // and that results keep the order of the sources.
  const ExportResult result = export_to_folder({a, missing, same}, photos.path(), "Favourites");

  // Comparing the dumped text also fixes the order of the keys and the use of null where there is
  // no error, which a check of single fields would miss.
  EXPECT_EQ(
      to_json(result).dump(),
      R"j({"destDir":")j" + dest + R"j(","results":[{"file":")j" + a +
          R"j(","success":true,"error":null},{"file":")j" + missing +
          R"j(","success":false,"error":"No such file or directory (os error 2)"},)j" +
          R"j({"file":")j" + same +
          R"j(","success":true,"error":null}],"sidecars":[],"succeeded":2,"failed":1,"error":null,"cancelled":false})j");
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"a.jpg", "other.txt", "same.ARW"}));
  EXPECT_EQ(read_file(dest + "/a.jpg"), "alpha");
  EXPECT_EQ(read_file(dest + "/same.ARW"), "new content");
  EXPECT_EQ(read_file(dest + "/other.txt"), "keep me");
  EXPECT_EQ(permission_bits(dest + "/a.jpg"), 0640U);
  EXPECT_EQ(permission_bits(dest + "/same.ARW"), 0755U);
  EXPECT_EQ(read_file(a), "alpha") << "sources are never changed";
}

TEST(ExportToFolder, CreatesMissingParents) {
  TestFolder root;
  // The 17 extra bytes keep the size from being a whole number of MiB, so the copy has to handle a
  // short last piece.
  write_file(root / "x.nef", std::string(3 * 1024 * 1024 + 17, 'n'));
  const ExportResult result = export_to_folder({root / "x.nef"}, root / "deep/er", "Keeps");
  EXPECT_EQ(result.dest_dir, root / "deep/er/Keeps");
  EXPECT_EQ(result.succeeded, 1U);
  EXPECT_EQ(read_file(root / "deep/er/Keeps/x.nef"), read_file(root / "x.nef"));
}

TEST(ExportToFolder, DestinationThatCannotBeMade) {
  TestFolder root;
  write_file(root / "blocker", "a file in the way");
  write_file(root / "a.jpg", "a");
  const std::string expected_in_the_way =
      R"j({"destDir":null,"results":[],"sidecars":[],"succeeded":0,"failed":0,"error":"File exists (os error 17)","cancelled":false})j";
  // Here the file stands exactly where the folder should go, so making it fails with "File
  // exists". Below, the file is the parent instead, which gives "Not a directory". Both times the
  // error belongs to the whole run: results stay empty and failed stays 0, although a source was
  // given.
  EXPECT_EQ(to_json(export_to_folder({root / "a.jpg"}, root.path(), "blocker")).dump(),
            expected_in_the_way);
  EXPECT_EQ(
      to_json(export_to_folder({root / "a.jpg"}, root / "blocker", "Keeps")).dump(),
      R"j({"destDir":null,"results":[],"sidecars":[],"succeeded":0,"failed":0,"error":"Not a directory (os error 20)","cancelled":false})j");
  EXPECT_EQ(read_file(root / "blocker"), "a file in the way");
}

TEST(ExportToFolder, EmptyListStillCreatesTheFolder) {
  TestFolder root;
  EXPECT_EQ(
      to_json(export_to_folder({}, root.path(), "Favourites")).dump(),
      R"j({"destDir":")j" + root / "Favourites" +
          R"j(","results":[],"sidecars":[],"succeeded":0,"failed":0,"error":null,"cancelled":false})j");
  EXPECT_TRUE(std::filesystem::is_directory(root / "Favourites"));
}

TEST(ExportToFolder, SourceWithoutNameOrNotAFileFails) {
  TestFolder root;
  std::filesystem::create_directories(root / "sub");
  // Opening a pipe for reading normally blocks until a writer appears, so an export that simply
  // opened its sources would hang here. The assertion stops the test if the pipe could not be
  // made, since the errors expected below would then mean nothing.
  ASSERT_EQ(mkfifo((root / "pipe.jpg").c_str(), 0600), 0);
  const ExportResult result =
      export_to_folder({"/", root / "sub", root / "pipe.jpg", "/dev/zero"}, root.path(), "Out");
  ASSERT_EQ(result.results.size(), 4U);
  EXPECT_EQ(result.results[0].error, "Is a directory (os error 21)");
  EXPECT_EQ(result.results[1].error, "Is a directory (os error 21)");
  // Neither waits for a writer nor copies for ever: no content to copy.
  EXPECT_EQ(result.results[2].error, "Invalid argument (os error 22)");
  EXPECT_EQ(result.results[3].error, "Invalid argument (os error 22)");
  EXPECT_EQ(result.failed, 4U);
  // The run's own error stays unset when the folder could be made and just the files failed; those
  // failures are found in their own results.
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_TRUE(names_in(root / "Out").empty());
}

// A copy whose destination is the source itself is refused and the source left as it was:
// the photo's own folder, an empty folder name, a link to the photo, a hard link.
TEST(ExportToFolder, NeverReplacesASourceWithItself) {
  TestFolder root;
  const std::string photos = root / "photos";
  std::filesystem::create_directories(photos + "/Keeps");
  write_file(photos + "/a.nef", "original");
  write_file(photos + "/Keeps/b.jpg", "kept");
  std::filesystem::create_symlink(photos + "/a.nef", photos + "/link.nef");
  // Both names now lead to one inode, so b.jpg and Keeps/b.jpg are the same file under different
  // paths.
  std::filesystem::create_hard_link(photos + "/Keeps/b.jpg", photos + "/b.jpg");
  struct Case {
    std::vector<std::string> sources;
    std::string parent;
    std::string folder_name;
  };
  // In the first two cases the target path is the source path, reached by folder name or by an
  // empty name. The third aims a link at its own place. The fourth copies b.jpg onto Keeps/b.jpg,
  // where the paths differ and comparing them as text would not reveal the shared file. The last
  // adds trailing slashes to both parts.
  const Case cases[] = {
      {{photos + "/a.nef"}, root.path(), "photos"},
      {{photos + "/a.nef"}, photos, ""},
      {{photos + "/link.nef"}, photos, ""},
      {{photos + "/b.jpg"}, photos, "Keeps"},
      {{photos + "/Keeps/b.jpg"}, photos + "/", "Keeps/"},
  };
  // The cases run one after another on the same files, so the checks after the loop catch damage
  // done by any one of them.
  for (const Case &c : cases) {
    const ExportResult result = export_to_folder(c.sources, c.parent, c.folder_name);
    ASSERT_EQ(result.results.size(), 1U) << c.sources[0];
    EXPECT_FALSE(result.results[0].success) << c.sources[0];
    EXPECT_EQ(result.results[0].error, "Source and destination are the same file") << c.sources[0];
    EXPECT_EQ(result.failed, 1U);
  }
  EXPECT_EQ(read_file(photos + "/a.nef"), "original");
  EXPECT_TRUE(std::filesystem::is_symlink(photos + "/link.nef")) << "the link stays a link";
  EXPECT_EQ(read_file(photos + "/Keeps/b.jpg"), "kept");
  // Replacing one of the names with a fresh copy would split the pair and drop this count to 1,
  // even though the content would still read "kept".
  EXPECT_EQ(std::filesystem::hard_link_count(photos + "/b.jpg"), 2U) << "still one file";
  EXPECT_EQ(names_in(photos), (std::vector<std::string>{"Keeps", "a.nef", "b.jpg", "link.nef"}))
      << "no temporary copy left behind";
  // Another file of the same name is still replaced.
  write_file(root / "elsewhere.nef", "new");
  write_file(photos + "/elsewhere.nef", "old");
  const ExportResult replaced = export_to_folder({root / "elsewhere.nef"}, photos, "");
  EXPECT_EQ(replaced.succeeded, 1U);
  EXPECT_EQ(read_file(photos + "/elsewhere.nef"), "new");
}

TEST(ExportToFolder, SameNameTwiceKeepsTheLastCopy) {
  TestFolder root;
  std::filesystem::create_directories(root / "one");
  std::filesystem::create_directories(root / "two");
  write_file(root / "one/p.jpg", "first");
  write_file(root / "two/p.jpg", "second");
  // Both sources map to Out/p.jpg. They are copied in list order, so the second replaces the
  // first, and both still count as succeeded.
  const ExportResult result =
      export_to_folder({root / "one/p.jpg", root / "two/p.jpg"}, root.path(), "Out");
  EXPECT_EQ(result.succeeded, 2U);
  EXPECT_EQ(names_in(root / "Out"), std::vector<std::string>{"p.jpg"});
  EXPECT_EQ(read_file(root / "Out/p.jpg"), "second");
}

TEST(ExportToFolder, AwkwardNamesKeepTheirBytes) {
  TestFolder root;
  // Besides quotes, a newline and shell characters, the name holds a lone E9 byte, which is not
  // valid UTF-8, next to a valid three-byte character.
  const std::string name = "new\nline \"q\" 'a' \\ $(x) caf\xE9 \xE6\x97\xA5.cr2";
  write_file(root / name, "raw bytes");
  const ExportResult result = export_to_folder({root / name}, root / "parent \xFF", "Fav \xC3\xA9");
  // The reported folder is text for display: the invalid FF byte shows as U+FFFD (EF BF BD). On
  // disk the folder keeps FF, which is why the read below uses the original bytes.
  EXPECT_EQ(result.dest_dir, root / "parent \xEF\xBF\xBD/Fav \xC3\xA9");
  ASSERT_EQ(result.succeeded, 1U);
  EXPECT_EQ(read_file(root / "parent \xFF/Fav \xC3\xA9/" + name), "raw bytes");
  // JSON text has to be valid UTF-8, so the raw name in the result must not make the dump throw.
  EXPECT_NO_THROW((void)to_json(result).dump());
}

TEST(ExportToFolder, FailedCopyLeavesNoPartialFile) {
  TestFolder root;
  write_file(root / "big.raw", std::string(1024 * 1024, 'b'));
  std::filesystem::create_directories(root / "Out");
  write_file(root / "Out/big.raw", "OLD");

  // Let writes stop at 64 KiB so that the copy fails half way through.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Lowering the soft limit alone leaves the hard limit as it was, so the process may raise the
  // soft one again afterwards without special rights.
  small.rlim_cur = 64 * 1024;
  // Writing past the limit raises SIGXFSZ, which kills the process by default. Once it is ignored,
  // the write fails with error 27 instead, so this has to come before the limit is lowered.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ExportResult result = export_to_folder({root / "big.raw"}, root.path(), "Out");
  // Limit and handler apply to the whole process. They are put back ahead of the assertions below
  // because a failing ASSERT leaves the test at once, and later tests would then run under the
  // small limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_EQ(result.results.size(), 1U);
  EXPECT_EQ(result.results[0].error, "File too large (os error 27)");
  // The old file survives a copy that broke off after at most 64 KiB of 1 MiB, so the new content
  // cannot have been written straight over it.
  EXPECT_EQ(read_file(root / "Out/big.raw"), "OLD");
  EXPECT_EQ(names_in(root / "Out"), std::vector<std::string>{"big.raw"}) << "no temporary left";
}

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Picks out the files an export is still writing, by their name prefix. It reads the folder afresh
// on each call, so it can be used from a progress callback in the middle of a copy.
std::vector<std::string> temporaries_in(const std::string &folder) {
  std::vector<std::string> found;
  for (const std::string &name : names_in(folder)) {
    if (name.starts_with(".velmora_t_")) {
      found.push_back(name);
    }
  }
  return found;
}

TEST(ExportProgress, ReportsEachFileAndTheBytesAsTheyAreCopied) {
  TestFolder root;
  // The five spare bytes put a piece boundary at 2 MiB just short of the end of a.nef, while b.cr2
  // ends exactly on one. Both therefore show two reports inside the copy, at 1 and 2 MiB.
  const std::uint64_t a_size = 2 * kMiB + 5;
  const std::uint64_t b_size = 3 * kMiB;
  write_file(root / "a.nef", std::string(a_size, 'a'));
  write_file(root / "empty.jpg", "");
  write_file(root / "b.cr2", std::string(b_size, 'b'));
  // The missing and the empty source add no bytes, but both count as files, hence a total of 4
  // with just two sizes summed.
  const std::uint64_t total = a_size + b_size;
  ProgressWatcher watcher;

  const ExportResult result =
      export_to_folder({root / "a.nef", root / "gone.arw", root / "empty.jpg", root / "b.cr2"},
                       root.path(), "Out", watcher.control());

  EXPECT_EQ(result.succeeded, 3U);
  EXPECT_EQ(result.failed, 1U);
  EXPECT_FALSE(result.cancelled);
  ASSERT_FALSE(watcher.reports.empty());
  EXPECT_EQ(watcher.reports.front(), (OperationProgress{0, 4, 0, total}));
  // One report at the end of each file, the missing one included, with the bytes of the files
  // done so far.
  EXPECT_EQ(watcher.file_ends(), (std::vector<OperationProgress>{{1, 4, a_size, total},
                                                                 {2, 4, a_size, total},
                                                                 {3, 4, a_size, total},
                                                                 {4, 4, total, total}}));
  std::vector<std::uint64_t> within_a;
  std::vector<std::uint64_t> within_b;
  for (std::size_t i = 1; i < watcher.reports.size(); ++i) {
    const OperationProgress &now = watcher.reports[i];
    const OperationProgress &before = watcher.reports[i - 1];
    EXPECT_GE(now.done, before.done) << i;
    EXPECT_GE(now.bytes_done, before.bytes_done) << i;
    EXPECT_LE(now.bytes_done, total) << i;
    EXPECT_EQ(now.total, 4U);
    EXPECT_EQ(now.bytes_total, total);
    // With done at 0 the first file is being copied, and with done at 3 the last. The strict
    // bounds leave out a report at the full size, so the test does not depend on whether the last
    // piece is reported apart from the end of the file.
    if (now.done == 0 && now.bytes_done > 0 && now.bytes_done < a_size) {
      within_a.push_back(now.bytes_done);
    }
    if (now.done == 3 && now.bytes_done > a_size && now.bytes_done < total) {
      within_b.push_back(now.bytes_done - a_size);
    }
  }
  // The bytes move during a copy, not only between files (copies go in 1 MiB pieces).
  EXPECT_EQ(within_a, (std::vector<std::uint64_t>{kMiB, 2 * kMiB}));
  EXPECT_EQ(within_b, (std::vector<std::uint64_t>{kMiB, 2 * kMiB}));
}

TEST(ExportProgress, CancelDuringACopyRemovesItsTemporaryAndStartsNoOtherFile) {
  TestFolder root;
  const std::string dest = root / "Out";
  write_file(root / "a.raw", std::string(kMiB, 'a'));
  write_file(root / "b.raw", std::string(4 * kMiB, 'b'));
  write_file(root / "c.raw", std::string(kMiB, 'c'));
  std::filesystem::create_directories(dest);
  write_file(dest + "/b.raw", "OLD");
  ProgressWatcher watcher;
  std::vector<std::string> temporaries_while_copying;
  // Stop once b's first MiB is copied, while its copy is under way.
  watcher.stop_when = [&](const OperationProgress &progress) {
    // One file done and 2 MiB copied means all of a (1 MiB) plus the first of b's 4 MiB. The exact
    // comparison works because the copy reports at whole MiB steps here.
    if (progress.done == 1 && progress.bytes_done == 2 * kMiB) {
      temporaries_while_copying = temporaries_in(dest);
      return true;
    }
    return false;
  };

  const ExportResult result = export_to_folder({root / "a.raw", root / "b.raw", root / "c.raw"},
                                               root.path(), "Out", watcher.control());

  // The interrupted file appears neither as a success nor as a failure: results hold a.raw alone,
  // failed is 0, and the cancelled flag tells that the list is incomplete.
  EXPECT_EQ(to_json(result).dump(),
            R"j({"destDir":")j" + dest + R"j(","results":[{"file":")j" + root / "a.raw" +
                R"j(","success":true,"error":null}],"sidecars":[],"succeeded":1,)j"
                R"j("failed":0,"error":null,"cancelled":true})j");
  EXPECT_EQ(temporaries_while_copying.size(), 1U) << "b was being written to a temporary file";
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"a.raw", "b.raw"}))
      << "the temporary is gone and c was never started";
  EXPECT_EQ(read_file(dest + "/b.raw"), "OLD") << "the file under b's name is left as it was";
  EXPECT_EQ(read_file(dest + "/a.raw"), read_file(root / "a.raw"));
  EXPECT_EQ(watcher.reports.back(), (OperationProgress{1, 3, 2 * kMiB, 6 * kMiB}))
      << "nothing is reported after the stop";

  // Asked to stop before it starts: the folder is made, nothing is copied.
  std::stop_source stopped;
  stopped.request_stop();
  // The empty braces leave the progress callback unset; just the stop token, already triggered, is
  // passed.
  const ExportResult none = export_to_folder({root / "a.raw"}, root.path(), "Early",
                                             OperationControl{{}, stopped.get_token()});
  EXPECT_TRUE(none.cancelled);
  EXPECT_TRUE(none.results.empty());
  EXPECT_TRUE(names_in(root / "Early").empty());
}

struct JoinCase {
  std::string head, tail, expected;
};

TEST(PathJoining, FollowsThePlatformRule) {
  // An absolute tail replaces the head, an empty tail leaves a trailing slash, and an empty head
  // adds none. This matches how std::filesystem::path joins with its / operator on POSIX systems.
  const std::vector<JoinCase> cases = {{"/p", "Fav", "/p/Fav"}, {"/p/", "Fav", "/p/Fav"},
                                       {"/p", "/abs", "/abs"},  {"/p", "", "/p/"},
                                       {"", "Fav", "Fav"},      {"rel", "Fav", "rel/Fav"}};
  for (const JoinCase &c : cases) {
    EXPECT_EQ(join_path(c.head, c.tail), c.expected) << c.head << " + " << c.tail;
  }
}

TEST(PathJoining, LastComponent) {
  // A trailing slash or "/." is skipped, so "/a/b/." still gives "b". The root, "." and a path
  // ending in ".." have no usable name and give an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b.jpg", "b.jpg"}, {"b.jpg", "b.jpg"}, {"/a/b/", "b"},
      {"/a/b/.", "b"},       {"/", ""},          {"", ""},
      {"/a/..", ""},         {".", ""}};
  for (const auto &[path, expected] : cases) {
    EXPECT_EQ(last_component(path), expected) << path;
  }
}

} // namespace

TEST(ExportToFolder, CopiesEachPhotosSidecarsBesideIt) {
  TestFolder photos;
  const std::vector<std::string> folder = {
      "DSC_1.NEF", "DSC_1.JPG",     "DSC_1.xmp", "DSC_1.NEF.xmp", // a pair with both name styles
      "IMG_2.jpg", "IMG_2.jpg.xmp",                               // a long-named sidecar
      "IMG_3.jpg", "IMG_3.png",     "IMG_3.xmp", // a short name another file shares
      "IMG_4.jpg",                               // no sidecar
      "IMG_5.jpg", "IMG_5.xmp"};                 // not exported
  for (const std::string &name : folder) {
    write_file(photos / name, "content of " + name);
  }
  const std::vector<std::string> sources = {photos / "DSC_1.NEF", photos / "DSC_1.JPG",
                                            photos / "IMG_2.jpg", photos / "IMG_3.jpg",
                                            photos / "IMG_4.jpg"};
  const ExportResult result = export_to_folder(sources, photos.path(), "Keeps");

  EXPECT_EQ(result.succeeded, 5U);
  EXPECT_EQ(result.results.size(), 5U) << "sidecars are not counted as photos";
  // These are DSC_1.xmp, listed once although two exported photos share it, DSC_1.NEF.xmp and
  // IMG_2.jpg.xmp. IMG_3.xmp stays out because IMG_3.png, which is not exported, could own it as
  // well.
  EXPECT_EQ(result.sidecars.size(), 3U);
  const std::string dest = photos / "Keeps";
  EXPECT_EQ(names_in(dest),
            (std::vector<std::string>{"DSC_1.JPG", "DSC_1.NEF", "DSC_1.NEF.xmp", "DSC_1.xmp",
                                      "IMG_2.jpg", "IMG_2.jpg.xmp", "IMG_3.jpg", "IMG_4.jpg"}));
  for (const std::string &name : names_in(dest)) {
    EXPECT_EQ(read_file(dest + "/" + name), "content of " + name);
    EXPECT_EQ(read_file(photos / name), "content of " + name) << "sources stay";
  }
}
