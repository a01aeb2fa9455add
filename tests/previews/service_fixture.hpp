#pragma once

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

const fs::path kFixtures = VELMORA_FIXTURES_DIR;
const fs::path kNef = kFixtures / "preview-only" / "Nikon_D7100_NEF.NEF";
const fs::path kCr2 = kFixtures / "preview-only" / "Canon_EOS-1Ds-Mark-III_CR2.CR2";
const fs::path kArw = kFixtures / "preview-only" / "Sony_SLT-A55V_ARW.ARW";
const fs::path kCr3 = kFixtures / "preview-only" / "Canon_EOS-R6_Canon-R6-pruned.CR3";
const fs::path kCr3Small = kFixtures / "preview-only" / "Canon_EOS-R6_canon-r6.cr3";
const fs::path kKissDng = kFixtures / "Canon_EOS-Kiss-X4_colorchart.dng";

#define REQUIRE_FIXTURES()                                                                         \
  if (!fs::exists(kNef)) {                                                                         \
    GTEST_SKIP() << "RAW fixtures not found in " << kFixtures;                                     \
  }

inline std::pair<int, int> dimensions(const std::string &bytes) {
  const auto size = picture_size_of(bytes);
  return size ? std::pair{size->width, size->height} : std::pair{0, 0};
}

inline std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A width x height JPEG with some texture, so that it is not tiny.
inline std::string jpeg_of(int width, int height) {
  EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
  VipsImage *noise = nullptr;
  VipsImage *image = nullptr;
  EXPECT_EQ(vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", 40.0, nullptr), 0);
  EXPECT_EQ(vips_cast_uchar(noise, &image, nullptr), 0);
  void *buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr), 0);
  std::string bytes(static_cast<const char *>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  g_object_unref(noise);
  return bytes;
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
