/*
 * Checks the folder listing, its JSON form and the extension helpers against real files on disk. A
 * listing test fills its own temporary folder, passes its path to list_folder and compares the
 * entries, or the dumped JSON text where field order and wording matter too. The tests share no
 * state and can run in any order. Names are treated as raw bytes throughout, so several tests use
 * names that are not valid UTF-8 and follow them from the disk to the display name and the escaped
 * path.
 */
#include "commands/folders.hpp"
#include "commands/path_escape.hpp"
#include "test_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// One byte of content is enough, since the callers compare names and not sizes.
void make_files(const TestFolder &folder, std::initializer_list<std::string> names) {
  for (const std::string &name : names) {
    write_file(folder / name, "x");
  }
}

// Keeps the order of the listing, so a comparison with its result also checks the sorting.
std::vector<std::string> listed_names(const ListFolderResult &result) {
  std::vector<std::string> names;
  for (const FileEntry &entry : result.files) {
    names.push_back(entry.name);
  }
  return names;
}

// The folder, the link and the pipe all carry photo extensions, so the extension alone must not be
// enough to be listed.
TEST(ListFolder, KeepsOnlyRegularPhotoFilesSortedByBytes) {
  TestFolder folder;
  write_file(folder / "b.JPG", "12345");
  write_file(folder / "A.cr3", "1234567890");
  write_file(folder / "notes.txt", "n");
  ASSERT_EQ(mkdir((folder / "raw.arw").c_str(), 0755), 0);
  // A photo inside the folder named like a photo: it would show up if the listing went down into
  // sub-folders.
  write_file(folder / "raw.arw/inner.arw", "deep");
  ASSERT_EQ(symlink((folder / "b.JPG").c_str(), (folder / "c.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  // Modification times to the nanosecond, past what a double holds exactly.
  const timespec a_times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  // UTIME_OMIT leaves the access time alone. The single nanosecond matters: doubles near 1.6e18
  // are 256 apart, so a time that passed through one would lose it.
  const timespec b_times[2] = {{0, UTIME_OMIT}, {1600000000, 1}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "A.cr3").c_str(), a_times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "b.JPG").c_str(), b_times, 0), 0);

  const ListFolderResult result = list_folder(folder.path());

  // The path goes into the expected JSON unescaped, so it must hold no character JSON would
  // escape. modifiedNs is a string of seconds times 10^9 plus nanoseconds: 1700000000 and
  // 123456789 give "1700000000123456789".
  const std::string p = folder.path();
  EXPECT_EQ(
      to_json(result).dump(),
      R"j({"files":[{"name":"A.cr3","path":")j" + p +
          R"j(/A.cr3","size":10,"modifiedNs":"1700000000123456789"},{"name":"b.JPG","path":")j" +
          p + R"j(/b.JPG","size":5,"modifiedNs":"1600000000000000001"}],"error":null})j");
}

TEST(ListFolder, ExtensionRulesAndByteOrder) {
  TestFolder folder;
  make_files(folder, {"IMG_2.ARW",
                      "IMG_10.ARW",
                      "photo.JPEG",
                      "photo.Tiff",
                      "photo.HEIC",
                      "photo.heif",
                      "photo.jpe",
                      "photo.gif",
                      ".jpg",
                      "._IMG_0001.ARW",
                      "archive.tar.arw",
                      "trailing.",
                      "noext",
                      "a.webp",
                      "b.png",
                      "c.tif",
                      "d.x3f",
                      "e.3FR",
                      "jpg",
                      "t\xC4\xB0"
                      "f.T\xC4\xB0"
                      "F"});

  // Plain byte order, not natural order: "IMG_10" comes before "IMG_2" because '1' is below '2',
  // and capitals come before small letters.
  EXPECT_EQ(listed_names(list_folder(folder.path())),
            (std::vector<std::string>{"._IMG_0001.ARW", "IMG_10.ARW", "IMG_2.ARW", "a.webp",
                                      "archive.tar.arw", "b.png", "c.tif", "d.x3f", "e.3FR",
                                      "photo.HEIC", "photo.JPEG", "photo.Tiff"}));
}

TEST(ListFolder, PathJoinKeepsFolderAsPassed) {
  TestFolder folder;
  write_file(folder / "x.jpg", "");
  // A trailing slash is not doubled, but "/." stays in the path: the folder is joined as given,
  // not normalised.
  EXPECT_EQ(list_folder(folder.path() + "/").files.at(0).path, folder.path() + "/x.jpg");
  EXPECT_EQ(list_folder(folder.path() + "/.").files.at(0).path, folder.path() + "/./x.jpg");
  EXPECT_EQ(list_folder(folder.path()).files.at(0).size, 0U);
}

TEST(ListFolder, ReplacesInvalidUtf8AndKeepsAwkwardNames) {
  TestFolder folder;
  const std::string awkward = "a \"quoted\" \\back\\ new\nline \xC3\xA9t\xC3\xA9.NEF";
  // The byte E9 followed by a dot is not valid UTF-8, while the other name is valid and merely
  // hard to quote.
  make_files(folder, {"caf\xE9.jpg", awkward});

  const ListFolderResult result = list_folder(folder.path());

  ASSERT_EQ(result.files.size(), 2U);
  EXPECT_EQ(result.files[0].name, awkward);
  EXPECT_EQ(result.files[0].path, folder / awkward);
  EXPECT_EQ(result.files[1].name, "caf\xEF\xBF\xBD.jpg");
  // In the path the bad byte becomes a NUL and its two hex digits. A NUL cannot occur in a file
  // name, so the mark is unambiguous; the s suffix keeps the literal from ending at it.
  EXPECT_EQ(result.files[1].path, folder.path() + "/caf\0E9.jpg"s);
  // The JSON library throws on invalid UTF-8 when dumping, so this fails if a raw byte gets
  // through.
  EXPECT_NO_THROW((void)to_json(result).dump());
}

// Names that differ only in bytes which are not valid UTF-8 (or in a literal U+FFFD) share
// their display name, but each must keep a path that leads back to its own bytes.
TEST(ListFolder, LookAlikeNamesKeepPathsToTheirOwnFiles) {
  TestFolder folder;
  const std::vector<std::string> names = {"caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg", "caf\xFF.jpg",
                                          "caf\xE9\xE9.jpg", "caf\xC3.jpg"};
  for (const std::string &name : names) {
    // The content repeats the file's own name, so reading it back proves which file a path leads
    // to.
    write_file(folder / name, "bytes of " + name);
  }

  const ListFolderResult result = list_folder(folder.path());

  ASSERT_EQ(result.files.size(), names.size());
  std::set<std::string> paths;
  for (const FileEntry &entry : result.files) {
    EXPECT_TRUE(entry.name == "caf\xEF\xBF\xBD.jpg" ||
                entry.name == "caf\xEF\xBF\xBD\xEF\xBF\xBD.jpg")
        << entry.name;
    paths.insert(entry.path);
    // Unescaping gives the bytes on disk; cutting off the folder and its slash leaves the name the
    // content was made from.
    const std::string bytes = unescape_path(entry.path);
    EXPECT_EQ(read_file(bytes), "bytes of " + bytes.substr(folder.path().size() + 1));
  }
  // A set drops duplicates, so an equal count means no two files share a path.
  EXPECT_EQ(paths.size(), names.size());
  EXPECT_EQ(paths.count(folder / "caf\xEF\xBF\xBD.jpg"), 1U) << "valid names keep their form";
  EXPECT_NO_THROW((void)to_json(result).dump());
}

TEST(ListFolder, FolderThatCannotBeOpenedGivesSystemText) {
  TestFolder folder;
  write_file(folder / "file.jpg", "x");

  // The error is the system's text plus its number: ENOENT is 2 here and ENOTDIR, for a file given
  // as a folder, is 20 below.
  EXPECT_EQ(to_json(list_folder(folder / "missing")).dump(),
            R"j({"files":[],"error":"No such file or directory (os error 2)"})j");
  EXPECT_EQ(to_json(list_folder(folder / "file.jpg")).dump(),
            R"j({"files":[],"error":"Not a directory (os error 20)"})j");
}

// Nothing to show is not a failure: error stays null, which tells this apart from a folder that
// could not be opened.
TEST(ListFolder, EmptyOrPhotoLessFolderHasNoError) {
  TestFolder folder;
  EXPECT_EQ(to_json(list_folder(folder.path())).dump(), R"j({"files":[],"error":null})j");
  make_files(folder, {"readme.md", "clip.mov"});
  EXPECT_EQ(to_json(list_folder(folder.path())).dump(), R"j({"files":[],"error":null})j");
}

// The two list checks take an extension without its dot, in any case; an empty one belongs to
// neither list.
TEST(ExtensionTests, RawAndImageLists) {
  EXPECT_TRUE(is_raw_ext("CR2"));
  EXPECT_TRUE(is_raw_ext("3fr"));
  EXPECT_FALSE(is_raw_ext("cr"));
  EXPECT_FALSE(is_raw_ext("tiff"));
  EXPECT_FALSE(is_raw_ext(""));
  EXPECT_TRUE(is_image_ext("JPEG"));
  EXPECT_TRUE(is_image_ext("Arw"));
  EXPECT_FALSE(is_image_ext(""));
  EXPECT_FALSE(is_image_ext(".jpg"));
  EXPECT_FALSE(is_image_ext("T\xC4\xB0"
                            "F")); // lower-cases to "ti\u0307f", not "tif"
  // A dot at the very start or end gives no extension; otherwise the text after the last dot
  // counts, with its case kept.
  EXPECT_EQ(file_extension(".jpg"), "");
  EXPECT_EQ(file_extension("name."), "");
  EXPECT_EQ(file_extension("archive.tar.arw"), "arw");
  EXPECT_EQ(file_extension("._IMG_0001.ARW"), "ARW");
}

} // namespace
