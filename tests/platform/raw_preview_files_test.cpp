/*
 * Checks how previews are read from raw files on disk: the exact JPEG bytes are cut out of
 * surrounding data, and unusable paths give an error text or no result. The files are made up in a
 * TempFolder that vanishes with the test, so no real camera file is needed.
 */
#include "platform/raw_preview_files.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A JPEG-like stream of exactly `size` bytes (size >= 6): FF D8 FF, filler, FF D9.
std::string jpeg_stream(std::size_t size, char filler = 0x11) {
  std::string stream = "\xFF\xD8\xFF";
  // Three bytes before and two after make up the total: 80,000 takes 79,995 bytes of filler. The
  // size is unsigned, so anything below 5 would wrap round to a huge count.
  stream.append(size - 5, filler);
  stream += "\xFF\xD9";
  return stream;
}

class TempFolder {
public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path write(const std::string &name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), bytes.size());
    return path_ / name;
  }
  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

// Folds success and failure into one string, so a preview found where an error was expected shows
// its size in the failure message.
std::string describe(const BytesResult &result) {
  return result.bytes ? "bytes:" + std::to_string(result.bytes->size()) : result.error;
}

} // namespace

TEST(EmbeddedJpeg, ReadsTheFileAndReportsIoErrors) {
  TempFolder folder;
  const std::string jpeg = jpeg_stream(80'000);
  const auto path = folder.write("photo.nef", "header" + jpeg + "tail");
  EXPECT_EQ(extract_embedded_jpeg(path.string()).bytes, jpeg);
  EXPECT_EQ(describe(extract_embedded_jpeg((folder.path() / "missing.nef").string())),
            "No such file or directory (os error 2)");
  EXPECT_EQ(describe(extract_embedded_jpeg(folder.path().string())),
            "Is a directory (os error 21)");
  // Neither waits for a writer nor reads for ever.
  const auto fifo = folder.path() / "pipe.nef";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(describe(extract_embedded_jpeg(fifo.string())), "Not a regular file");
  EXPECT_EQ(describe(extract_embedded_jpeg("/dev/zero")), "Not a regular file");
}

TEST(PreviewFromTiffDirectories, ReadsOnlyWhatTheFileHolds) {
  // Since this accepts any candidate, an empty result must come from reading the path and not from
  // the check.
  const auto accept_all = [](std::string_view) { return true; };
  EXPECT_FALSE(preview_from_tiff_directories("/nonexistent/a.NEF", accept_all));
  EXPECT_FALSE(preview_from_tiff_directories("/dev/zero", accept_all));
}
