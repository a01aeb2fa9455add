/*
 * Builds small folder trees on disk, lists them with list_folder and checks the result as a record
 * or as its JSON text. The helpers split the work: make_files and make_tree write the input, while
 * listed_names and placed_names reduce a result to strings that compare easily. Two tables of
 * cases cover photos found in sub-folders and the count of files that are not shown. The last test
 * checks the extension functions directly, without touching the disk.
 */
#include "../../test_folder.hpp"
#include "commands/folders/folders.hpp"
#include "text/path_escape.hpp"

#include <cctype>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Each file gets the single byte "x", since these tests look only at names. No parent folders are
// made, so a name must not contain a slash; make_tree handles those.
void make_files(const TestFolder &folder, std::initializer_list<std::string> names) {
  for (const std::string &name : names) {
    write_file(folder / name, "x");
  }
}

// Keeps the order of the result, so comparing with a literal list checks the sorting as well as
// the selection.
std::vector<std::string> listed_names(const ListFolderResult &result) {
  std::vector<std::string> names;
  for (const FileEntry &entry : result.files) {
    names.push_back(entry.name);
  }
  return names;
}

// Only A.cr3 and b.JPG may be listed. The folder raw.arw, the symbolic link c.jpg and the FIFO
// pipe.jpg all have photo extensions, so they show that the file type is checked as well as the
// name.
TEST(ListFolder, KeepsOnlyRegularPhotoFilesSortedByBytes) {
  TestFolder folder;
  write_file(folder / "b.JPG", "12345");
  write_file(folder / "A.cr3", "1234567890");
  write_file(folder / "notes.txt", "n");
  ASSERT_EQ(mkdir((folder / "raw.arw").c_str(), 0755), 0);
  write_file(folder / "raw.arw/inner.arw", "deep");
  ASSERT_EQ(symlink((folder / "b.JPG").c_str(), (folder / "c.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  // Modification times to the nanosecond, past what a double holds exactly.
  const timespec a_times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  // The first slot is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time. 1600000000 seconds and 1 nanosecond must come out as 1600000000000000001.
  // Doubles of that size are 256 apart, so the final 1 would be lost in one.
  const timespec b_times[2] = {{0, UTIME_OMIT}, {1600000000, 1}};
  // The times are set after the files are written, because writing moves the modification time to
  // the present.
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "A.cr3").c_str(), a_times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "b.JPG").c_str(), b_times, 0), 0);

  const ListFolderResult result = list_folder(folder.path());

  // The folder path is pasted into the expected JSON without escaping, so it must hold no
  // character that JSON would escape.
  const std::string p = folder.path();
  // Comparing the whole text also fixes the key order and the null error. "A" (0x41) sorts before
  // "b" (0x62). The notShown count of 1 is notes.txt alone: the folder, the link and the FIFO are
  // neither listed nor counted.
  EXPECT_EQ(
      to_json(result).dump(),
      R"j({"files":[{"name":"A.cr3","path":")j" + p +
          R"j(/A.cr3","size":10,"modifiedNs":"1700000000123456789","folder":""},)j"
          R"j({"name":"b.JPG","path":")j" +
          p +
          R"j(/b.JPG","size":5,"modifiedNs":"1600000000000000001","folder":""}],"error":null,)j"
          R"j("subfolders":0,"notShown":1,"notShownTypes":[".txt"]})j");
}

TEST(ListFolder, ExtensionRulesAndByteOrder) {
  TestFolder folder;
  // Seven of these names must be left out: photo.jpe and photo.gif have unlisted types, while
  // .jpg, trailing., noext and jpg have no extension at all. The last name ends in T, U+0130, F,
  // which must not pass for "tif". Its literal is split because a hex escape takes in every hex
  // digit that follows, so the f would become part of \xB0.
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

  // Byte order is not number order or dictionary order: IMG_10 comes before IMG_2 because "1" is
  // less than "2", and photo.Tiff comes before photo.heif because capitals have lower byte values.
  EXPECT_EQ(listed_names(list_folder(folder.path())),
            (std::vector<std::string>{"._IMG_0001.ARW", "IMG_10.ARW", "IMG_2.ARW", "a.webp",
                                      "archive.tar.arw", "b.png", "c.tif", "d.x3f", "e.3FR",
                                      "photo.HEIC", "photo.JPEG", "photo.Tiff", "photo.heif"}));
}

TEST(ListFolder, PathJoinKeepsFolderAsPassed) {
  TestFolder folder;
  write_file(folder / "x.jpg", "");
  // A folder passed with a trailing slash gets no second one, and "/." stays in the path instead
  // of being normalised away.
  EXPECT_EQ(list_folder(folder.path() + "/").files.at(0).path, folder.path() + "/x.jpg");
  EXPECT_EQ(list_folder(folder.path() + "/.").files.at(0).path, folder.path() + "/./x.jpg");
  // An empty file is still listed, with size 0.
  EXPECT_EQ(list_folder(folder.path()).files.at(0).size, 0U);
}

TEST(ListFolder, ReplacesInvalidUtf8AndKeepsAwkwardNames) {
  TestFolder folder;
  const std::string awkward = "a \"quoted\" \\back\\ new\nline \xC3\xA9t\xC3\xA9.NEF";
  make_files(folder, {"caf\xE9.jpg", awkward});

  const ListFolderResult result = list_folder(folder.path());

  ASSERT_EQ(result.files.size(), 2U);
  // Quotes, backslashes, a newline and valid accented letters are no reason to change a name, so
  // both name and path keep them byte for byte.
  EXPECT_EQ(result.files[0].name, awkward);
  EXPECT_EQ(result.files[0].path, folder / awkward);
  // A lone E9 byte is not valid UTF-8, so the display name shows U+FFFD (EF BF BD) in its place.
  EXPECT_EQ(result.files[1].name, "caf\xEF\xBF\xBD.jpg");
  // In the path the bad byte becomes a NUL followed by its two hex digits, here "E9". A file name
  // cannot contain NUL, so the mark cannot clash with a real name. The s suffix is needed because
  // a plain C string would end at that NUL.
  EXPECT_EQ(result.files[1].path, folder.path() + "/caf\0E9.jpg"s);
  // By default dump() throws on invalid UTF-8, so this shows that both the names and the escaped
  // paths are valid text.
  EXPECT_NO_THROW((void)to_json(result).dump());
}

// Names that differ only in bytes which are not valid UTF-8 (or in a literal U+FFFD) share
// their display name, but each must keep a path that leads back to its own bytes.
TEST(ListFolder, LookAlikeNamesKeepPathsToTheirOwnFiles) {
  TestFolder folder;
  const std::vector<std::string> names = {"caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg", "caf\xFF.jpg",
                                          "caf\xE9\xE9.jpg", "caf\xC3.jpg"};
  for (const std::string &name : names) {
    // Each file holds its own raw name, so reading it later proves which file a path leads to.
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
    // Undoing the escapes must give the bytes on disk. The part after the folder and its slash is
    // then the raw name, which has to match what the file says about itself.
    const std::string bytes = unescape_path(entry.path);
    EXPECT_EQ(read_file(bytes), "bytes of " + bytes.substr(folder.path().size() + 1));
  }
  // A set drops duplicates, so equal sizes mean that no two files share a path.
  EXPECT_EQ(paths.size(), names.size());
  EXPECT_EQ(paths.count(folder / "caf\xEF\xBF\xBD.jpg"), 1U) << "valid names keep their form";
  EXPECT_NO_THROW((void)to_json(result).dump());
}

// A failed listing still gives a complete record, with no files and zero counts, and the error
// holds the system's text and number. A missing folder and a path that is a plain file must give
// different errors.
TEST(ListFolder, FolderThatCannotBeOpenedGivesSystemText) {
  TestFolder folder;
  write_file(folder / "file.jpg", "x");

  EXPECT_EQ(to_json(list_folder(folder / "missing")).dump(),
            R"j({"files":[],"error":"No such file or directory (os error 2)","subfolders":0,)j"
            R"j("notShown":0,"notShownTypes":[]})j");
  EXPECT_EQ(to_json(list_folder(folder / "file.jpg")).dump(),
            R"j({"files":[],"error":"Not a directory (os error 20)","subfolders":0,)j"
            R"j("notShown":0,"notShownTypes":[]})j");
}

// A folder without photos is not a failure: error stays null, which tells it apart from a folder
// that could not be opened.
TEST(ListFolder, EmptyOrPhotoLessFolderHasNoError) {
  TestFolder folder;
  EXPECT_EQ(to_json(list_folder(folder.path())).dump(),
            R"j({"files":[],"error":null,"subfolders":0,"notShown":0,"notShownTypes":[]})j");
  make_files(folder, {"readme.md", "clip.mov"});
  EXPECT_EQ(to_json(list_folder(folder.path())).dump(),
            R"j({"files":[],"error":null,"subfolders":0,"notShown":2,)j"
            R"j("notShownTypes":[".md",".mov"]})j");
}

// A folder tree for the card tables: each path ending in "/" is a folder, any other a file.
void make_tree(const TestFolder &folder, const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    std::string made;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', start)) {
      // Makes one level for each slash: "DCIM/100NIKON/a.NEF" makes "DCIM", then "DCIM/100NIKON".
      // The result of mkdir is ignored because paths in one tree share parents, and making such a
      // folder again fails harmlessly.
      made = path.substr(0, slash);
      mkdir((folder / made).c_str(), 0755);
      start = slash + 1;
    }
    if (!path.ends_with('/')) {
      write_file(folder / path, "x");
    }
  }
}

// Each listed photo as "sub-folder|name".
std::vector<std::string> placed_names(const ListFolderResult &result) {
  std::vector<std::string> names;
  for (const FileEntry &entry : result.files) {
    names.push_back(entry.folder + "|" + entry.name);
  }
  return names;
}

// One row of the table. The text in what also becomes the test name, so it must stay unique after
// punctuation and spaces turn into underscores. The listed names are in the expected order, and
// subfolders counts the sub-folders whose photos are listed, not those that exist.
struct TreeCase {
  const char *what;
  std::vector<std::string> tree;
  std::vector<std::string> listed; // "sub-folder|name"
  std::size_t subfolders;
};

class CardRoots : public testing::TestWithParam<TreeCase> {};

TEST_P(CardRoots, ListsThePhotosOfSubFoldersOnlyWhenTheFolderHasNone) {
  const TreeCase &c = GetParam();
  TestFolder folder;
  make_tree(folder, c.tree);

  const ListFolderResult result = list_folder(folder.path());

  ASSERT_FALSE(result.error);
  EXPECT_EQ(placed_names(result), c.listed);
  EXPECT_EQ(result.subfolders, c.subfolders);
  for (const FileEntry &entry : result.files) {
    // An empty sub-folder must not add a slash, so "|a.jpg" becomes "a.jpg" and "x|one.jpg"
    // becomes "x/one.jpg".
    const std::string below = entry.folder.empty() ? entry.name : entry.folder + "/" + entry.name;
    EXPECT_EQ(entry.path, folder / below) << "the real path of " << below;
  }
}

// On the memory card, NIKON001.DSC is not a photo, so the top folder counts as having none and the
// search goes down. Photos are ordered by sub-folder first, then by name, and the empty MISC adds
// nothing to the count of 2. In the hidden case, DCIM/.hidden/deep shows that a skipped folder
// hides everything under it.
INSTANTIATE_TEST_SUITE_P(
    Trees, CardRoots,
    testing::Values(TreeCase{"a memory card",
                             {"DCIM/101NIKON/DSC_0100.NEF", "DCIM/100NIKON/DSC_0002.NEF",
                              "DCIM/100NIKON/DSC_0001.NEF", "DCIM/100NIKON/DSC_0001.JPG", "MISC/",
                              "NIKON001.DSC"},
                             {"DCIM/100NIKON|DSC_0001.JPG", "DCIM/100NIKON|DSC_0001.NEF",
                              "DCIM/100NIKON|DSC_0002.NEF", "DCIM/101NIKON|DSC_0100.NEF"},
                             2},
                    TreeCase{"photos of its own: sub-folders are not looked into",
                             {"a.jpg", "DCIM/100NIKON/b.NEF"},
                             {"|a.jpg"},
                             0},
                    TreeCase{"four levels down, not five",
                             {"1/2/3/4/four.jpg", "1/2/3/4/5/five.jpg", "x/one.jpg"},
                             {"1/2/3/4|four.jpg", "x|one.jpg"},
                             2},
                    TreeCase{"hidden folders and what they hold are skipped",
                             {".Trash-1000/files/old.jpg", "DCIM/.thumbnails/t.jpg",
                              "DCIM/.hidden/deep/d.jpg", "DCIM/100CANON/IMG_1.CR2"},
                             {"DCIM/100CANON|IMG_1.CR2"},
                             1},
                    TreeCase{"no photos anywhere", {"DCIM/100NIKON/", "MISC/notes.txt"}, {}, 0}),
    [](const testing::TestParamInfo<TreeCase> &info) {
      std::string name;
      for (const char c : std::string(info.param.what)) {
        // Test names may hold only letters, digits and underscores, so "a memory card" becomes
        // "a_memory_card". The cast matters because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// The photo lies in a separate temporary folder, reachable from card only through a link. The
// second link points back at card itself, which would lead a search that follows links round in a
// circle.
TEST(CardRoots, DoesNotFollowLinkedFolders) {
  TestFolder folder;
  make_tree(folder, {"real/a.jpg"});
  TestFolder card;
  ASSERT_EQ(symlink(folder.path().c_str(), (card / "linked").c_str()), 0);
  ASSERT_EQ(symlink(card.path().c_str(), (card / "loop").c_str()), 0);
  EXPECT_TRUE(list_folder(card.path()).files.empty());
}

// One row of the table. not_shown counts files while types holds each distinct type once, in lower
// case: c.GPR and d.gpr add 2 to the count but a single ".gpr".
struct UnshownCase {
  const char *what;
  std::vector<std::string> tree;
  std::size_t not_shown;
  std::vector<std::string> types;
};

class NotShown : public testing::TestWithParam<UnshownCase> {};

TEST_P(NotShown, CountsAndNamesTheFilesThatAreNotPhotos) {
  const UnshownCase &c = GetParam();
  TestFolder folder;
  make_tree(folder, c.tree);

  const ListFolderResult result = list_folder(folder.path());

  EXPECT_EQ(result.not_shown, c.not_shown);
  EXPECT_EQ(result.not_shown_types, c.types);
}

// Sidecars are left out of the count with or without a matching photo, as orphan.xmp shows. On the
// card only DCIM/100GOPRO shows a photo, so its GPR and MP4 files give 2, while version.txt and
// root.bin are ignored. With no photo anywhere, as in the last row, the files of the folder itself
// are counted.
INSTANTIATE_TEST_SUITE_P(
    Folders, NotShown,
    testing::Values(
        UnshownCase{"a shoot with GoPro files and a note",
                    {"a.CRW", "b.KDC", "c.GPR", "d.gpr", "notes.TXT"},
                    3,
                    {".gpr", ".txt"}},
        UnshownCase{"sidecars of both name styles and hidden files are not counted",
                    {"a.NEF", "a.NEF.xmp", "a.XMP", "orphan.xmp", ".DS_Store", "._a.txt"},
                    0,
                    {}},
        UnshownCase{
            "a name without an extension stands for itself", {"a.jpg", "README"}, 1, {"README"}},
        UnshownCase{"a card counts the folders whose photos it shows, not the others",
                    {"DCIM/100GOPRO/GOPR0001.JPG", "DCIM/100GOPRO/GOPR0002.GPR",
                     "DCIM/100GOPRO/GOPR0003.MP4", "MISC/version.txt", "root.bin"},
                    2,
                    {".gpr", ".mp4"}},
        UnshownCase{
            "a folder of GoPro RAW files alone", {"GOPR0001.GPR", "GOPR0002.GPR"}, 2, {".gpr"}}),
    [](const testing::TestParamInfo<UnshownCase> &info) {
      std::string name;
      for (const char c : std::string(info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// The extension functions take the text after the dot, in any letter case, so ".jpg" with its dot
// is refused. RAW types count as images too, as "Arw" shows. An empty string must be refused by
// both, since file_extension returns it for names without an extension.
TEST(ExtensionTests, RawAndImageLists) {
  EXPECT_TRUE(is_raw_ext("CR2"));
  EXPECT_TRUE(is_raw_ext("3fr"));
  EXPECT_FALSE(is_raw_ext("cr"));
  for (const char *dcraw_type :
       {"crw", "KDC", "dcr", "k25", "srw", "mos", "iiq", "fff", "rwl", "RAW"}) {
    EXPECT_TRUE(is_raw_ext(dcraw_type)) << dcraw_type;
  }
  EXPECT_FALSE(is_raw_ext("gpr")) << "dcraw cannot read GoPro's VC-5 data";
  EXPECT_FALSE(is_raw_ext("tiff"));
  EXPECT_FALSE(is_raw_ext(""));
  EXPECT_TRUE(is_image_ext("JPEG"));
  EXPECT_TRUE(is_image_ext("Arw"));
  EXPECT_FALSE(is_image_ext(""));
  EXPECT_FALSE(is_image_ext(".jpg"));
  EXPECT_FALSE(is_image_ext("T\xC4\xB0"
                            "F")); // lower-cases to "ti\u0307f", not "tif"
  // A dot at the very start opens a hidden name and does not begin an extension. "._IMG_0001.ARW"
  // has a later dot, so it does have one, returned in its original case.
  EXPECT_EQ(file_extension(".jpg"), "");
  EXPECT_EQ(file_extension("name."), "");
  EXPECT_EQ(file_extension("archive.tar.arw"), "arw");
  EXPECT_EQ(file_extension("._IMG_0001.ARW"), "ARW");
}

} // namespace
