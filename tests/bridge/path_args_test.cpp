/*
 * Calls bridge commands by name on files whose names look alike once shown as text, and checks
 * that each listed path leads back to its own file. The fixture fills a new temporary folder
 * before a test and removes it afterwards. Paths come from list_folder and go unchanged into
 * read_file_slice or delete_permanent, while the last test builds its paths by hand and expects a
 * refusal.
 */
#include "bridge/command_table.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using json = nlohmann::json;

const CommandContext kContext{"1.0.0"};

// The record a command answers for `args`, as JSON.
json run(std::string_view name, const json &args) {
  const CommandEntry *command = find_command(name);
  if (command == nullptr) {
    throw std::logic_error("no command " + std::string(name));
  }
  const CommandOutcome outcome = command->run(ArgReader(name, args), kContext);
  // An outcome holds either finished JSON text or an ordered_json, and both end up as plain json.
  // dump() throws on strings that are not UTF-8, so raw name bytes in a record would fail the test
  // here.
  if (const auto *text = std::get_if<JsonText>(&outcome)) {
    return json::parse(text->text);
  }
  return json::parse(std::get<nlohmann::ordered_json>(outcome).dump());
}

class LookAlikeNames : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora_names_XXXXXX");
    // mkdtemp overwrites the X's in place, so pattern names the real folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    for (const auto &[name, content] : kFiles) {
      std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The listed path of every file, through the list_folder command.
  std::set<std::string> listed_paths() const {
    std::set<std::string> paths;
    const json listing = run("list_folder", json{{"folderPath", folder_}});
    for (const json &entry : listing["files"]) {
      paths.insert(entry["path"].get<std::string>());
    }
    return paths;
  }

  // A Latin-1 name, the same name with a literal U+FFFD, and an invalid byte in each of two
  // places: all four show as look-alike names.
  const std::vector<std::pair<std::string, std::string>> kFiles = {
      {"caf\xE9.jpg", "latin-1"},
      {"caf\xEF\xBF\xBD.jpg", "literal replacement character"},
      {"caf\xFF.jpg", "ff byte"},
      {"caf\xE9\xE9.jpg", "two bytes"}};
  std::string folder_;
};

TEST_F(LookAlikeNames, EachListedPathReadsItsOwnFile) {
  const std::set<std::string> paths = listed_paths();
  // A set merges equal paths, so two files listed under one path would leave fewer than four
  // entries.
  ASSERT_EQ(paths.size(), kFiles.size()) << "look-alike names share a path";
  std::set<std::string> contents;
  for (const std::string &path : paths) {
    const json slice = run("read_file_slice", json{{"filePath", path}});
    ASSERT_TRUE(slice["error"].is_null()) << slice.dump();
    contents.insert(slice["data"].get<std::string>());
  }
  // Every file has different content, so four distinct contents from four paths mean that no file
  // was read twice.
  EXPECT_EQ(contents.size(), kFiles.size()) << "two listed paths read the same file";
}

TEST_F(LookAlikeNames, DeletePermanentRemovesExactlyTheListedFile) {
  std::set<std::string> remaining = listed_paths();
  ASSERT_EQ(remaining.size(), kFiles.size()) << "look-alike names share a path";
  while (!remaining.empty()) {
    const std::string path = *remaining.begin();
    const json result = run("delete_permanent", json{{"files", {path}}, {"confirm", true}});
    EXPECT_EQ(result["succeeded"], 1U) << result.dump();
    EXPECT_EQ(result["results"][0]["file"], path);
    remaining.erase(path);
    // Listing again after each deletion catches a wrong file at once; the set must shrink from
    // four to three and so on down to empty.
    ASSERT_EQ(listed_paths(), remaining) << "another file went instead of the listed one";
  }
  for (const auto &[name, content] : kFiles) {
    // Looks up the raw names on disk, independently of what list_folder reports.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder_ + "/" + name)));
  }
}

TEST_F(LookAlikeNames, EscapesThatNameNoFileAreRefused) {
  using namespace std::string_literals;
  // The literal is split because \02 would be read as one octal escape, and the s suffix keeps the
  // NUL that would otherwise end the string.
  for (const std::string &path : {folder_ + "/caf\0"
                                            "2E.jpg"s,
                                  folder_ + "/caf\0"s}) {
    const json slice = run("read_file_slice", json{{"filePath", path}});
    EXPECT_TRUE(slice["data"].is_null());
    EXPECT_EQ(slice["error"], "Invalid argument (os error 22)");
  }
}

} // namespace
