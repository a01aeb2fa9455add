/*
 * Checks how a folder name or typed path is resolved, how the head of a file is read as base64,
 * and which relative paths count as lying inside a folder. The resolve tests run against a
 * temporary HOME, so the search folders hold just what each test creates. Results are mostly
 * compared as JSON text, which also fixes key order and the difference between null and empty
 * values.
 */
#include "../../platform/scoped_variable.hpp"
#include "../../test_folder.hpp"
#include "commands/folders/paths.hpp"
#include "text/base64.hpp"
#include "text/path_names.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points HOME at a fresh temporary folder for the test and puts the old value back after.
class ResolvePath : public testing::Test {
protected:
  void make_folder(const std::string &relative) {
    std::filesystem::create_directories(home_ / relative);
  }
  std::string home(const std::string &relative) const { return home_ / relative; }

  // The order of these two members matters: home_ must exist before its path goes into HOME, and
  // since members are destroyed in reverse, HOME is restored before the folder goes away.
  TestFolder home_;
  ScopedVariable home_variable_{"HOME", home_.path().c_str()};
};

std::string dump(const ResolveResult &result) {
  return to_json(result).dump();
}

// Pictures is created first but Desktop is listed first, so the order comes from the search and
// not from the disk. With two matches nothing is chosen, and path stays null.
TEST_F(ResolvePath, TwoMatchesAreCandidatesInSearchOrder) {
  make_folder("Pictures/Shoot");
  make_folder("Desktop/Shoot");
  EXPECT_EQ(dump(resolve_path("Shoot", std::nullopt)),
            R"j({"resolved":false,"path":null,"candidates":[")j" + home("Desktop/Shoot") +
                R"j(",")j" + home("Pictures/Shoot") + R"j("]})j");
}

TEST_F(ResolvePath, SingleMatchResolves) {
  make_folder("Pictures/Shoot");
  const std::string path = home("Pictures/Shoot");
  EXPECT_EQ(dump(resolve_path("Shoot", std::nullopt)),
            R"j({"resolved":true,"path":")j" + path + R"j(","candidates":[")j" + path + R"j("]})j");
}

// A bare name is looked up only directly inside each search folder, so "Wedding" two levels down
// is not found, while the full relative path "Shoots/2024/Wedding" is.
TEST_F(ResolvePath, HomeIsTheLastSearchFolderAndNamesMayReachDeeper) {
  make_folder("Shoots/2024/Wedding");
  EXPECT_EQ(resolve_path("Wedding", std::nullopt).candidates, std::vector<std::string>{});
  EXPECT_EQ(resolve_path("Shoots", std::nullopt).path, home("Shoots"));
  EXPECT_EQ(resolve_path("Shoots/2024/Wedding", std::nullopt).path, home("Shoots/2024/Wedding"));
}

// Search folders that do not exist, here Pictures, are left out. The entries end in a slash, and
// the home folder comes last.
TEST_F(ResolvePath, NoNameListsEveryExistingSearchFolder) {
  make_folder("Desktop");
  make_folder("Documents");
  const ResolveResult result = resolve_path(std::nullopt, std::nullopt);
  EXPECT_EQ(result.candidates,
            (std::vector<std::string>{home("Desktop") + "/", home("Documents") + "/", home("")}));
  EXPECT_FALSE(result.resolved);
}

TEST_F(ResolvePath, FilesAreNotFolders) {
  make_folder("Desktop");
  write_file(home("Desktop/Shoot"), "not a folder");
  EXPECT_EQ(dump(resolve_path("Shoot", std::nullopt)),
            R"j({"resolved":false,"path":null,"candidates":[]})j");
}

TEST_F(ResolvePath, UnsetHomeSearchesFromTheRoot) {
  unsetenv("HOME");
  const ResolveResult result = resolve_path("no-such-velmora-folder", std::nullopt);
  EXPECT_FALSE(result.resolved);
  EXPECT_TRUE(result.candidates.empty());
}

// A typed path takes priority over the name: "Other" exists nowhere, yet the call resolves. The
// path comes back exactly as typed, with its double slash and "/./", and a link to a folder is
// accepted.
TEST_F(ResolvePath, TypedPathIsCheckedAndReturnedAsPassed) {
  make_folder("Shoot");
  write_file(home("file.jpg"), "x");
  ASSERT_EQ(symlink(home("Shoot").c_str(), home("link").c_str()), 0);
  const std::string unnormalised = home_.path() + "//Shoot/./";

  EXPECT_EQ(dump(resolve_path("Other", unnormalised)),
            R"j({"resolved":true,"path":")j" + unnormalised + R"j(","candidates":[]})j");
  EXPECT_TRUE(resolve_path(std::nullopt, home("link")).resolved);
  EXPECT_EQ(dump(resolve_path(std::nullopt, home("file.jpg"))),
            R"j({"resolved":false,"path":null,"candidates":[]})j");
  // An empty typed path still counts as given. It fails instead of falling back to the name,
  // although a folder called Shoot exists in the home folder.
  EXPECT_EQ(dump(resolve_path("Shoot", std::string())),
            R"j({"resolved":false,"path":null,"candidates":[]})j");
}

std::string dump(const ReadSliceResult &result) {
  return to_json(result).dump();
}

std::string pattern_bytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    // The i / 251 term shifts the sequence by one every 251 bytes, so it does not simply repeat
    // every 256. For example, byte 1 is 7 and byte 251 is 1757 + 1 = 1758, which leaves 222 in
    // eight bits.
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFFU);
  }
  return bytes;
}

TEST(ReadFileSlice, ReadsTheHeadInStandardBase64) {
  TestFolder folder;
  // The length is given because the third byte is NUL and would end a C string. FB FF 00 encodes
  // to "+/8A", which uses both characters that the URL-safe alphabet replaces.
  write_file(folder / "small.bin", std::string("\xFB\xFF\x00hi", 5));
  EXPECT_EQ(dump(read_file_slice(folder / "small.bin", std::nullopt)),
            R"j({"data":"+/8AaGk=","error":null})j");
  EXPECT_EQ(dump(read_file_slice(folder / "small.bin", 2)), R"j({"data":"+/8=","error":null})j");
  // Asking for zero bytes succeeds with empty data, which is different from the null data of a
  // failure.
  EXPECT_EQ(dump(read_file_slice(folder / "small.bin", 0)), R"j({"data":"","error":null})j");
}

TEST(ReadFileSlice, LengthIsCappedAtOneMebibyte) {
  TestFolder folder;
  const std::string big = pattern_bytes(10 * 1024 * 1024 + 3);
  write_file(folder / "big.raw", big);
  write_file(folder / "k.raw", big.substr(0, 1000));

  const auto expect_length = [&](const std::string &file, std::optional<std::uint64_t> asked,
                                 std::size_t bytes) {
    const ReadSliceResult result = read_file_slice(file, asked);
    ASSERT_TRUE(result.data.has_value());
    // Base64 writes four characters for every started group of three bytes: 1000 bytes give 1002 /
    // 3 = 334 groups, so 1336 characters.
    EXPECT_EQ(result.data->size(), (bytes + 2) / 3 * 4);
    EXPECT_EQ(result.error, std::nullopt);
  };
  expect_length(folder / "big.raw", 65536, 65536); // 87384 characters
  expect_length(folder / "big.raw", std::nullopt, 1048576);
  expect_length(folder / "big.raw", 1048576, 1048576);
  // A request far above the limit is cut down to 1048576 bytes rather than refused.
  expect_length(folder / "big.raw", 5'000'000'000ULL, 1048576);
  expect_length(folder / "k.raw", 65536, 1000);
  EXPECT_EQ(read_file_slice(folder / "big.raw", 65536).data->size(), 87384U);
}

TEST(ReadFileSlice, ErrorsCarryTheSystemText) {
  TestFolder folder;
  EXPECT_EQ(dump(read_file_slice(folder / "missing.arw", std::nullopt)),
            R"j({"data":null,"error":"No such file or directory (os error 2)"})j");
  EXPECT_EQ(dump(read_file_slice(folder.path(), 16)),
            R"j({"data":null,"error":"Is a directory (os error 21)"})j");
  // A FIFO without a writer and an endless device are refused at once.
  ASSERT_EQ(mkfifo((folder / "pipe.arw").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a call that waited would
  // hang the test here.
  EXPECT_EQ(dump(read_file_slice(folder / "pipe.arw", 16)),
            R"j({"data":null,"error":"Not a regular file"})j");
  EXPECT_EQ(dump(read_file_slice("/dev/zero", 16)),
            R"j({"data":null,"error":"Not a regular file"})j");
}

TEST(ReadFileSlice, AwkwardNames) {
  TestFolder folder;
  const std::string name = "new\nline \"q\" \\ caf\xE9 \xE6\x97\xA5.cr2";
  write_file(folder / name, "abc");
  EXPECT_EQ(read_file_slice(folder / name, std::nullopt).data, "YWJj");
}

// to_json_text builds the reply text by its own route, and this test holds it to the same output
// as serializing the record.
TEST(ReadFileSlice, DirectReplyTextEqualsTheSerializedRecord) {
  std::string every_byte;
  for (int value = 0; value < 256; ++value) {
    every_byte += static_cast<char>(value);
  }
  // The rows cover data using every byte value, empty but present data, a plain error, an error
  // that needs escaping, and a record with neither field. In the fourth row C3 starts a two-byte
  // character that "(" cannot finish.
  const ReadSliceResult cases[] = {
      {base64_encode(every_byte), std::nullopt},
      {std::string(), std::nullopt},
      {std::nullopt, "No such file or directory (os error 2)"},
      {std::nullopt, "odd \"text\"\\ with\nescapes and bad UTF-8 \xC3("},
      {std::nullopt, std::nullopt},
  };
  for (const auto &result : cases) {
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default would throw on the
    // fourth row. The other arguments keep the default compact layout.
    EXPECT_EQ(
        to_json_text(result),
        to_json(result).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

} // namespace

TEST(PathBelow, NamesOnlyWhatIsInsideAFolder) {
  // Only a component that is exactly ".." climbs, so names that merely begin or end with two dots
  // are accepted.
  for (const char *inside : {"a.nef", "DCIM/100NIKON/a.nef", "..a", "a..", ".hidden"}) {
    EXPECT_TRUE(is_path_below(inside)) << inside;
  }
  // The check goes by the form of the path, not by where it ends up: "a/./b" would stay inside,
  // yet it is refused, as are empty components and a trailing slash. "DCIM/.." is refused too,
  // since it names the folder itself and nothing in it.
  for (const char *outside :
       {"", ".", "..", "../a", "a/../../b", "/a", "a//b", "a/", "a/./b", "DCIM/.."}) {
    EXPECT_FALSE(is_path_below(outside)) << outside;
  }
}
