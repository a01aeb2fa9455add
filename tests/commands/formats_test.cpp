// The table of photo formats (data/formats.json) against what the app does with a file of each
// extension: listed, opened, its preview's route, a RAW file or not.

#include "../test_folder.hpp"
#include "commands/folders/folders.hpp"
#include "commands/opener/open_request.hpp"
#include "formats/photo_formats.hpp"
#include "platform/image_converter.hpp"
#include "previews/service.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return out;
}

std::set<std::string> table_extensions() {
  std::set<std::string> extensions;
  for (const PhotoFormat &format : photo_formats()) {
    extensions.emplace(format.extension);
  }
  return extensions;
}

// Files that are not photos, some named like photos: none of them is listed.
const std::vector<std::string> kNotPhotos = {"notes.txt",     "GOPR0024.GPR", "clip.mp4",
                                             "IMG_1.NEF.xmp", "jpg",          "photo.jpe",
                                             "photo.gif",     "trailing."};

TEST(PhotoFormats, AFolderListsExactlyTheTablesPhotoFiles) {
  TestFolder folder;
  std::set<std::string> photos;
  for (const PhotoFormat &format : photo_formats()) {
    // The listing compares extensions in any case: a camera's upper-case name, a lower-case one.
    for (const std::string &name :
         {"lower." + std::string(format.extension), "UPPER." + upper(format.extension)}) {
      write_file(folder / name, "x");
      photos.insert(name);
    }
  }
  for (const std::string &name : kNotPhotos) {
    write_file(folder / name, "x");
  }

  const ListFolderResult listing = list_folder(folder.path());

  ASSERT_FALSE(listing.error) << *listing.error;
  std::set<std::string> listed;
  for (const FileEntry &entry : listing.files) {
    listed.insert(entry.name);
  }
  EXPECT_EQ(listed, photos);
  EXPECT_EQ(listing.not_shown_types,
            (std::vector<std::string>{".gif", ".gpr", ".jpe", ".mp4", ".txt", "jpg", "trailing."}));
}

// The extensions that once went missing from one list or another: the RAW types of older Sony,
// Hasselblad, Mamiya, Minolta and Epson cameras, and HEIF under its other name.
TEST(PhotoFormats, HoldTheExtensionsThatDrifted) {
  const std::set<std::string> extensions = table_extensions();
  for (const char *extension : {"sr2", "srf", "3fr", "mef", "mrw", "erf", "heif", "heic"}) {
    EXPECT_TRUE(extensions.contains(extension)) << extension;
  }
  EXPECT_GE(extensions.size(), 35U);
}

TEST(PhotoFormats, EveryRowIsOpenedRoutedAndPairedAsItSays) {
  TestFolder folder;
  for (const PhotoFormat &format : photo_formats()) {
    const std::string extension(format.extension);
    SCOPED_TRACE(extension);
    const bool raw = format.kind == PhotoKind::raw;
    EXPECT_EQ(is_raw_ext(upper(extension)), raw);
    EXPECT_EQ(preview_route_for_extension(extension), format.route);
    EXPECT_NE(format.route, PhotoRoute::none);
    EXPECT_EQ(needs_jpeg_rendition("a." + upper(extension)), format.route == PhotoRoute::rendition);
    // A RAW file is the photo of its pair; only JPEG and HEIF files are its companions.
    EXPECT_EQ(format.pair_rank == kRawPairRank, raw);
    const bool companion = format.name == "JPEG" || format.name == "HEIF";
    EXPECT_EQ(format.pair_rank > kRawPairRank, companion);

    const std::string path = folder / ("IMG_1." + extension);
    write_file(path, "x");
    const OpenRequest request = inspect_open_paths({path});
    ASSERT_EQ(request.files.size(), 1U);
    EXPECT_EQ(request.files[0].path, path);
    EXPECT_TRUE(request.refused.empty());
  }
  // Outside the table: no route, not opened.
  EXPECT_EQ(preview_route_for_extension("gpr"), PhotoRoute::none);
  EXPECT_EQ(photo_format_of("JPG"), nullptr) << "the lookup takes lower-cased extensions";
}

// Where the camera preview of a TIFF-based RAW file is looked for.
TEST(PhotoFormats, CameraPreviewPlaces) {
  EXPECT_EQ(photo_format_of("dng")->camera_preview, CameraPreviewPlace::directories_only);
  EXPECT_TRUE(previews_only_in_directories("dng"));
  for (const char *extension : {"nef", "cr2", "arw"}) {
    EXPECT_EQ(photo_format_of(extension)->camera_preview, CameraPreviewPlace::directories_then_scan)
        << extension;
    EXPECT_FALSE(previews_only_in_directories(extension)) << extension;
  }
  EXPECT_EQ(photo_format_of("cr3")->camera_preview, CameraPreviewPlace::scan);
  EXPECT_EQ(photo_format_of("jpg")->camera_preview, CameraPreviewPlace::scan);
}

} // namespace
