/*
 * Exercises temporary files, links and folders, and the reserving of names, inside a fresh
 * directory made for each fixture test. The returned objects own what they created and remove it
 * when destroyed, so tests end their lifetime with an inner block or a clear, then look at what is
 * left on disk. Failures are checked by errno value.
 */
#include "platform/files.hpp"
#include "platform/temp_files.hpp"
#include "temp_name.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty directory, which lets a test check for leftovers by listing it.
// TearDown removes the whole tree even when an assertion ended the test early.
class TempFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TempFilesTest, CreatesAPrivateFileNamedByTheClockAndRemovesIt) {
  // Declared outside the block because the path is still needed after the file's owner is gone.
  std::string path;
  {
    auto created = create_temp_file(dir_, "velmora_", ".nef");
    ASSERT_TRUE(created.ok());
    auto &file = created.value();
    path = file.path.path();
    EXPECT_TRUE(is_temp_name(fs::path(path).filename().string(), "velmora_", ".nef")) << path;
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Only the owner may read or write, whatever the umask of the test run would otherwise allow.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(write_all(file.fd.get(), "abc").ok());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(TempFilesTest, ConcurrentCallersNeverShareAName) {
  constexpr int kThreads = 16;
  std::vector<std::string> names(kThreads * 20);
  // Keeps the files in existence until all threads are done; a file removed earlier would free its
  // name for rightful reuse.
  std::vector<CreatedTempFile> kept(names.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto created = create_temp_file(dir_, "velmora_t_", ".tiff");
        if (created) {
          auto *file = &created.value();
          // Each thread fills its own 20 slots, so no lock is needed: thread 3 at i = 4 writes
          // slot 64. The name is copied before the file is moved away.
          names[t * 20 + i] = file->path.path();
          kept[t * 20 + i] = std::move(*file);
        }
      }
    });
  }
  for (auto &thread : threads) {
    thread.join();
  }
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  // A failed creation leaves its slot empty. A single empty name would still count as distinct
  // above, so it is ruled out here.
  EXPECT_EQ(distinct.count(""), 0u);
  kept.clear();
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(TempFilesTest, ReservingANameNeverFollowsAPlantedLink) {
  const fs::path target = dir_ / "victim";
  std::ofstream(target) << "keep me";
  const fs::path planted = dir_ / "velmora_1.thumb.jpg";
  fs::create_symlink(target, planted);
  auto reserved = reserve_temp_name(planted.string());
  ASSERT_FALSE(reserved.ok());
  // The link itself already occupies the name, so reserving must fail rather than open or empty
  // the file it points to.
  EXPECT_EQ(reserved.error().number(), EEXIST);
  std::ifstream in(target);
  std::string contents((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(contents, "keep me");
}

TEST_F(TempFilesTest, LinksAWorkingCopyToTheAbsoluteSource) {
  std::ofstream(dir_ / "photo.NEF") << "raw";
  const fs::path old_cwd = fs::current_path();
  // A relative source is only meaningful against the current directory, so the test moves there.
  // It moves back before the first assertion, because an early return would leave the whole test
  // process in a directory about to be deleted.
  fs::current_path(dir_);
  auto link = create_temp_symlink(dir_, "velmora_", ".nef", "photo.NEF");
  fs::current_path(old_cwd);
  ASSERT_TRUE(link.ok());
  const std::string path = link->path();
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), dir_ / "photo.NEF");
  link->remove();
  // symlink_status asks about the link itself, without following it to the photo.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(dir_ / "photo.NEF"));
}

TEST_F(TempFilesTest, FailsWithTheErrnoWhenTheFolderIsMissing) {
  auto created = create_temp_file(dir_ / "missing", "velmora_", "");
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().number(), ENOENT);
  auto folder = create_temp_dir(dir_ / "missing", "velmora_");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().number(), ENOENT);
}

// A private folder goes whole, whatever was written into it, and a link inside it is
// removed without touching what it points at.
TEST_F(TempFilesTest, APrivateFolderIsRemovedWithEverythingInIt) {
  std::ofstream(dir_ / "photo.nef") << "raw";
  std::string path;
  {
    auto folder = create_temp_dir(dir_, "velmora_");
    ASSERT_TRUE(folder.ok());
    path = folder->path();
    EXPECT_EQ(fs::path(path).parent_path(), dir_);
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 8), "velmora_");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_symlink(dir_ / "photo.nef", fs::path(path) / "copy.nef");
    std::ofstream(fs::path(path) / "copy.thumb.pgm") << "P5";
    // A filled subfolder makes removal go deeper than one level, since a directory that is not
    // empty cannot simply be removed.
    fs::create_directory(fs::path(path) / "sub");
    std::ofstream(fs::path(path) / "sub" / "more") << "x";
    // The first folder still exists here, so the same prefix in the same parent must yield another
    // name.
    auto second = create_temp_dir(dir_, "velmora_");
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second->path(), path);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  std::string source;
  std::getline(std::ifstream(dir_ / "photo.nef"), source);
  EXPECT_EQ(source, "raw") << "the link's target is untouched";
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir_)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"photo.nef"});
}

TEST(NanosSinceEpoch, IsAPlausibleCurrentTime) {
  const auto now = nanos_since_epoch();
  // The bound is 1.6 billion seconds, in September 2020; a clock value in micro- or milliseconds
  // would fall far below it.
  EXPECT_GT(now, 1'600'000'000'000'000'000ull);
  EXPECT_LE(now, nanos_since_epoch());
}

} // namespace
