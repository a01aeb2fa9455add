/*
 * Creates real files, folders, a pipe and links in a TestFolder, passes their paths to
 * inspect_open_paths and checks how the request sorts them. A lone folder is expected in
 * folder_path, photos in files in the order given, and whatever cannot be opened in refused with
 * its reason. Some tests compare the whole dumped JSON, others the fields of the request.
 */
#include "../../test_folder.hpp"
#include "commands/opener/open_request.hpp"
#include "platform/files.hpp"
#include "text/path_escape.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Comparing the whole dump also pins the key order: folderPath is expected before files, which is
// not alphabetical, so the JSON must keep insertion order.
std::string json_of(const std::vector<std::string> &paths) {
  return to_json(inspect_open_paths(paths)).dump();
}

TEST(OpenRequest, OneFolderOpensAsAFolder) {
  TestFolder folder;
  EXPECT_EQ(json_of({folder.path()}),
            R"({"folderPath":")" + folder.path() + R"(","files":[],"refused":[]})");
}

TEST(OpenRequest, PhotoFilesKeepTheirOrderPathsAndSizes) {
  TestFolder folder;
  // Written and passed as b then a, so a result sorted by name would fail.
  write_file(folder / "b.NEF", "12345");
  write_file(folder / "a.jpg", "12");
  const std::string p = folder.path();
  // The time is known only once the file exists, so it is read back from its stamp. It is expected
  // as a quoted string: present-day nanoseconds exceed 2^53, beyond which a double loses digits.
  const auto modified = [](const std::string &path) {
    return std::to_string(regular_file_stamp(path).value().modified_ns);
  };
  EXPECT_EQ(json_of({folder / "b.NEF", folder / "a.jpg"}),
            R"({"folderPath":null,"files":[{"name":"b.NEF","path":")" + p +
                R"(/b.NEF","size":5,"modifiedNs":")" + modified(folder / "b.NEF") +
                R"(","folder":""},{"name":"a.jpg","path":")" + p +
                R"(/a.jpg","size":2,"modifiedNs":")" + modified(folder / "a.jpg") +
                R"(","folder":""}],"refused":[]})");
}

TEST(OpenRequest, RefusesWhatCannotBeOpenedAndKeepsTheRest) {
  TestFolder folder;
  write_file(folder / "keep.png", "png");
  write_file(folder / "notes.txt", "text");
  // The .jpg name means only the file's type can get it refused; a blocking open for reading would
  // hang here, as the pipe has no writer.
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
  write_file(folder / "locked.jpg", "x");
  ASSERT_EQ(chmod((folder / "locked.jpg").c_str(), 0), 0);
  const bool root = geteuid() == 0; // root reads a file whatever its mode

  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder / "missing.jpg", "No such file or directory (os error 2)"},
      {folder / "notes.txt", kNotPhotoReason},
      {folder / "pipe.jpg", "Not a regular file"},
      {folder / "sub", kFolderAmongOthersReason},
      {"https://example.com/a.jpg", kNotLocalReason},
      {"relative/a.jpg", kNotLocalReason},
  };
  std::vector<std::string> paths{folder / "keep.png"};
  for (const auto &each : cases) {
    paths.push_back(each.path);
  }
  // Goes last because its outcome depends on the user: refused[i] still lines up with cases[i],
  // and back() is this file when it is refused.
  paths.push_back(folder / "locked.jpg");

  const OpenRequest request = inspect_open_paths(paths);

  EXPECT_FALSE(request.folder_path.has_value());
  ASSERT_EQ(request.files.size(), root ? 2U : 1U);
  EXPECT_EQ(request.files[0].path, folder / "keep.png");
  ASSERT_EQ(request.refused.size(), std::size(cases) + (root ? 0 : 1));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(request.refused[i].path, cases[i].path);
    EXPECT_EQ(request.refused[i].reason, cases[i].reason) << cases[i].path;
  }
  if (!root) {
    EXPECT_EQ(request.refused.back().reason, "Permission denied (os error 13)");
  }
}

TEST(OpenRequest, AMissingPathAloneIsRefused) {
  TestFolder folder;
  const std::string expected = "{\"folderPath\":null,\"files\":[],\"refused\":[{\"path\":\"" +
                               folder.path() +
                               "/gone\",\"reason\":\"No such file or directory (os error 2)\"}]}";
  EXPECT_EQ(json_of({folder / "gone"}), expected);
}

TEST(OpenRequest, NamesThatAreNotUtf8ReachTheirOwnFile) {
  TestFolder folder;
  // 0xE9 followed by a dot is not valid UTF-8, so the name shows U+FFFD while the path must carry
  // an escaped form that unescape_path turns back into the same bytes.
  const std::string latin1 = folder / "caf\xE9.jpg";
  write_file(latin1, "abc");
  const OpenRequest request = inspect_open_paths({latin1});
  ASSERT_EQ(request.files.size(), 1U);
  EXPECT_EQ(request.files[0].name, "caf\uFFFD.jpg");
  EXPECT_EQ(unescape_path(request.files[0].path), latin1);
  EXPECT_NE(request.files[0].path, latin1);
}

TEST(OpenRequest, ALinkToAFolderOpensThatFolder) {
  TestFolder folder;
  ASSERT_EQ(mkdir((folder / "shoot").c_str(), 0755), 0);
  ASSERT_EQ(symlink((folder / "shoot").c_str(), (folder / "link").c_str()), 0);
  // The link is followed to find that it is a folder, but the path reported is the link's own, not
  // its target's.
  EXPECT_EQ(inspect_open_paths({folder / "link"}).folder_path, folder / "link");
}

TEST(OpenRequest, NothingGivenOpensNothing) {
  EXPECT_EQ(json_of({}), R"({"folderPath":null,"files":[],"refused":[]})");
}

} // namespace
