#pragma once

#include "../test_pictures.hpp"
#include "platform/image_converter.hpp"
#include "previews/service.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <vips/vips.h>

// What the preview service's tests share: the camera files, small helpers and a fixture with a
// service whose dcraw notes its runs. Included by one test file each in the previews and the
// commands suites.
namespace {

namespace fs = std::filesystem;

#define REQUIRE_FIXTURES()                                                                         \
  if (!fs::exists(kNef)) {                                                                         \
    GTEST_SKIP() << "RAW fixtures not found in " << kFixtures;                                     \
  }

inline std::vector<std::string> entry_names(const fs::path &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void set_modified(const fs::path &path, std::int64_t seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class PreviewServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-previews-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    cache_ = dir_ / "cache" / "velmora" / "previews";
    settings_.disk_folder = cache_;
    settings_.tools.temp_dir = dir_;
    // A dcraw that notes every run, then runs the real one.
    const fs::path script = dir_ / "logging-dcraw";
    std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << (dir_ / "runs.log").string()
                          << "'\nexec dcraw \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    settings_.tools.dcraw = script.string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::size_t dcraw_runs() const {
    std::ifstream in(dir_ / "runs.log");
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  }

  fs::path dir_;
  fs::path cache_;
  PreviewSettings settings_;
};

} // namespace
