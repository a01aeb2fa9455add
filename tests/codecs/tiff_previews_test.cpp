/*
 * Builds small TIFF files in memory and checks which JPEG spans, JPEG pictures, camera preview and
 * orientation the codec code reads from them. A typical case appends image bytes first, because
 * the directories need their offsets, then writes the inner or chained directories, and last names
 * one directory as the first. The finished bytes go through a reader together with their size,
 * except in the orientation tests, which pass the head of the file directly. One test repeats the
 * preview search on real camera files, since the generated JPEGs hold headers and filler but no
 * decodable picture.
 */
#include "codec_files.hpp"
#include "codecs/jpeg_scaling.hpp"
#include "codecs/raw_embedded_previews.hpp"
#include "codecs/tiff_orientation.hpp"
#include "codecs/tiff_previews.hpp"
#include "tiff_builder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace {

// A JPEG-looking stream: start-of-image, a baseline frame header of `width` x `height`, filler.
std::string fake_jpeg(int width, int height, std::size_t size, unsigned char frame = 0xC0) {
  // The explicit length matters: these fragments are built with a byte count because some hold
  // zero bytes, at which a plain C string would end.
  std::string jpeg("\xFF\xD8\xFF", 3);
  jpeg += static_cast<char>(frame);
  // The frame segment states length 0x000B, which is 11: two length bytes, one for precision, four
  // for height and width, one for the component count and three for the single component.
  jpeg += std::string("\x00\x0B\x08", 3);
  // JPEG stores both numbers high byte first, height before width. A width of 6000 is 0x1770 and
  // becomes the bytes 17 70.
  jpeg += {static_cast<char>(height >> 8), static_cast<char>(height), static_cast<char>(width >> 8),
           static_cast<char>(width)};
  jpeg += std::string("\x01\x01\x11\x00", 4);
  // The header takes 15 bytes, so a smaller `size` would cut into it. The end marker is added
  // afterwards, which makes the result `size` + 2 bytes long; callers therefore use the string's
  // own size() for lengths and offsets.
  jpeg.resize(size, '\x55');
  return jpeg + "\xFF\xD9";
}

} // namespace

// The expected order is that of the walk: the first directory's own JPEG, then its SubIFDs, then
// the next directory in the chain. The JPEGs are appended in a different order (preview, strip,
// thumbnail), so a result sorted by file offset would fail.
TEST(TiffJpegSpans, FindsPreviewsInSubDirectoriesChainsAndStripsInBothByteOrders) {
  for (const bool big_endian : {false, true}) {
    TiffBuilder tiff(big_endian);
    const std::string preview = fake_jpeg(6000, 4000, 3000);
    const std::string strip = fake_jpeg(2784, 1856, 2000);
    const std::string thumb = fake_jpeg(160, 120, 500);
    const auto preview_at = tiff.append(preview);
    const auto strip_at = tiff.append(strip);
    const auto thumb_at = tiff.append(thumb);
    // Tags 0x0201 and 0x0202 give the offset and length of an embedded JPEG as LONG values (type
    // 4).
    const auto sub = tiff.directory(
        {{0x0201, 4, {preview_at}}, {0x0202, 4, {static_cast<std::uint32_t>(preview.size())}}});
    // The other way to store a JPEG: compression 6 with the data as a strip, whose offset is in
    // 0x0111 and byte count in 0x0117.
    const auto chained = tiff.directory({{0x0103, 3, {6}},
                                         {0x0111, 4, {strip_at}},
                                         {0x0117, 4, {static_cast<std::uint32_t>(strip.size())}}});
    // IFD0: a thumbnail, two SubIFDs (one of them not a directory at all), the chain onwards.
    tiff.first(tiff.directory({{0x0201, 4, {thumb_at}},
                               {0x0202, 4, {static_cast<std::uint32_t>(thumb.size())}},
                               {0x014A, 4, {sub, 0xFFFFFF}}},
                              chained));
    const auto spans = tiff_jpeg_spans(reader_of(tiff.bytes()), tiff.bytes().size());
    // A span is a start and an exclusive end offset, so the end is the start plus the whole size,
    // end marker included.
    const std::vector<JpegSpan> expected = {
        {thumb_at, thumb_at + thumb.size()},
        {preview_at, preview_at + preview.size()},
        {strip_at, strip_at + strip.size()},
    };
    EXPECT_EQ(spans, expected) << "big endian: " << big_endian;
  }
}

// Bad pointers must give an empty list, not an error or an endless walk. The self-referring
// directory also guards termination: a walk that did not notice the repeat would never return.
TEST(TiffJpegSpans, IgnoresWhatIsNotThereOrLoops) {
  // Not a TIFF at all: a CR3 begins with an ISO box, a RAF with its own name.
  const std::string cr3("\0\0\0\x18"
                        "ftypcrx ",
                        12);
  // The literal above is split after \x18 because the f of "ftyp" is itself a hex digit and would
  // be read as part of the escape. Its length of 12 is four size bytes plus eight characters.
  EXPECT_TRUE(tiff_jpeg_spans(reader_of(cr3), cr3.size()).empty());

  TiffBuilder tiff(false);
  const std::string jpeg = fake_jpeg(640, 480, 100);
  const auto jpeg_at = tiff.append(jpeg);
  const auto not_jpeg_at = tiff.append(std::string(100, 'x'));
  // Points at bytes that are no JPEG, at a length beyond the file, at SubIFDs past its end,
  // and on to itself.
  const auto ifd0 = tiff.directory({{0x0201, 4, {not_jpeg_at}},
                                    {0x0202, 4, {100}},
                                    {0x0111, 4, {jpeg_at}},
                                    {0x0117, 4, {1'000'000}},
                                    {0x014A, 4, {0x7FFFFFF0, 0x7FFFFFF4}}});
  tiff.first(ifd0);
  // A directory is a two-byte count, 12 bytes for each entry and then the offset of the next
  // directory. With five entries that offset sits 2 + 5 * 12 = 62 bytes in, and it is overwritten
  // here with the directory's own position.
  tiff.set32(ifd0 + 2 + 5 * 12, ifd0);
  EXPECT_TRUE(tiff_jpeg_spans(reader_of(tiff.bytes()), tiff.bytes().size()).empty());
  // Cut short inside the directory.
  const std::string cut = tiff.bytes().substr(0, tiff.bytes().size() - 20);
  EXPECT_TRUE(tiff_jpeg_spans(reader_of(cut), cut.size()).empty());
}

// Only directories whose image is a JPEG picture hold a preview: raw data stored as JPEG (a
// lossy DNG's LinearRaw tiles, lossless CFA strips) is passed over.
TEST(TiffJpegPictures, TakesOnlyDirectoriesOfJpegPicturesWithTheirStatedSize) {
  // The same valid JPEG stands behind every row, with the same stated size of 600 x 400, so only
  // the compression and photometric tags can decide the outcome.
  constexpr std::uint16_t kShort = 3, kLong = 4;
  struct Case {
    const char *what;
    // An absent value means that the tag is left out of the directory, not written as zero.
    std::optional<std::uint32_t> compression;
    std::optional<std::uint32_t> photometric;
    bool taken;
  };
  const Case cases[] = {
      {"new-style JPEG, YCbCr", 7, 6, true},
      {"old-style JPEG, RGB", 6, 2, true},
      {"JPEG, grey", 7, 1, true},
      {"no compression stated", std::nullopt, std::nullopt, true},
      {"lossy DNG raw data", 34892, 34892, false},
      {"JPEG-coded linear raw", 7, 34892, false},
      {"JPEG-coded CFA", 7, 32803, false},
      {"NEF raw data", 34713, 32803, false},
      {"uncompressed", 1, 2, false},
  };
  for (const Case &c : cases) {
    TiffBuilder tiff(false);
    const std::string jpeg = fake_jpeg(600, 400, 3000);
    const auto at = tiff.append(jpeg);
    // Entries are added in ascending tag order, as TIFF requires, so the optional tags have to go
    // between the size tags and the strip tags.
    std::vector<TiffBuilder::Entry> entries = {{0x0100, kLong, {600}}, {0x0101, kShort, {400}}};
    if (c.compression) {
      entries.push_back({0x0103, kShort, {*c.compression}});
    }
    if (c.photometric) {
      entries.push_back({0x0106, kShort, {*c.photometric}});
    }
    entries.push_back({0x0111, kLong, {at}});
    entries.push_back({0x0117, kLong, {static_cast<std::uint32_t>(jpeg.size())}});
    tiff.first(tiff.directory(entries));
    const auto pictures = tiff_jpeg_pictures(reader_of(tiff.bytes()), tiff.bytes().size());
    if (c.taken) {
      // A picture is its span followed by the width and height; the directory and the JPEG frame
      // agree on 600 x 400 here.
      const std::vector<TiffJpeg> expected = {{{at, at + jpeg.size()}, 600, 400}};
      EXPECT_EQ(pictures, expected) << c.what;
    } else {
      EXPECT_TRUE(pictures.empty()) << c.what;
    }
  }
}

// A JPEG that is not the size its directory states is not that directory's picture (a tile of
// raw data); one whose directory states no size is taken on its own frame.
TEST(PreviewFromTiffDirectories, TakesOnlyAPictureOfTheStatedSize) {
  constexpr std::uint16_t kShort = 3, kLong = 4;
  // The completeness check is replaced because the generated JPEGs have no real image data; the
  // stated size and the byte count are left to decide.
  const auto accept_all = [](std::string_view) { return true; };
  struct Case {
    const char *what;
    int frame_width;
    std::optional<std::uint32_t> stated_width;
    std::size_t bytes;
    bool taken;
  };
  // The rows pair up. At 4,000 bytes a picture passes when its stated size matches and fails when
  // no size is stated, so the match waives the minimum byte count. At 100,000 bytes a width of 304
  // against a stated 600 still fails, so bulk does not make up for a mismatch.
  const Case cases[] = {
      {"the stated size, however small in bytes", 600, 600, 4'000, true},
      {"narrower than stated", 304, 600, 100'000, false},
      {"no size stated, large", 600, std::nullopt, 100'000, true},
      {"no size stated, too small to be a preview", 600, std::nullopt, 4'000, false},
  };
  for (const Case &c : cases) {
    TiffBuilder tiff(false);
    const std::string jpeg = fake_jpeg(c.frame_width, 400, c.bytes);
    const auto at = tiff.append(jpeg);
    std::vector<TiffBuilder::Entry> entries;
    if (c.stated_width) {
      entries = {{0x0100, kLong, {*c.stated_width}}, {0x0101, kShort, {400}}};
    }
    entries.push_back({0x0103, kShort, {7}});
    entries.push_back({0x0111, kLong, {at}});
    entries.push_back({0x0117, kLong, {static_cast<std::uint32_t>(jpeg.size())}});
    tiff.first(tiff.directory(entries));
    const auto found =
        preview_from_tiff_directories(reader_of(tiff.bytes()), tiff.bytes().size(), accept_all);
    EXPECT_EQ(found.has_value(), c.taken) << c.what;
    if (found) {
      EXPECT_EQ(*found, jpeg) << c.what;
    }
  }
}

// The frame type and dimensions come from the first bytes alone. A lossless frame (0xC3) still
// yields its size but counts as not displayable, so callers need both checks.
TEST(JpegFrameOf, ReadsKindAndSizeFromTheHead) {
  struct Case {
    std::string head;
    std::optional<std::pair<int, int>> size;
    bool displayable;
  };
  const Case cases[] = {
      {fake_jpeg(6000, 4000, 100), std::pair{6000, 4000}, true},
      {fake_jpeg(1620, 1080, 100, 0xC2), std::pair{1620, 1080}, true},  // progressive
      {fake_jpeg(5616, 3744, 100, 0xC3), std::pair{5616, 3744}, false}, // lossless raw data
      {fake_jpeg(6000, 4000, 100).substr(0, 8), std::nullopt, false},   // cut in the frame
      {"not a jpeg", std::nullopt, false},
  };
  for (const Case &c : cases) {
    const auto frame = jpeg_frame_of(c.head);
    // This stops the test on a mismatch, so the expected size can be dereferenced below whenever a
    // frame was found. `displayable` is compared only for rows that have a frame.
    ASSERT_EQ(frame.has_value(), c.size.has_value());
    if (frame) {
      // The extra parentheses keep the comma inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((std::pair{frame->width, frame->height}), *c.size);
      EXPECT_EQ(is_displayable_frame(*frame), c.displayable);
    }
  }
}

// On real files the directories lead to the camera preview that scanning every byte finds.
TEST(PreviewFromTiffDirectories, FindsTheCameraPreviewOfRealFiles) {
  REQUIRE_FIXTURES();
  const std::map<std::string, std::pair<int, int>> previews = {
      {"preview-only/Nikon_D7100_NEF.NEF", {6000, 4000}},
      {"preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", {2784, 1856}},
      {"preview-only/Sony_SLT-A55V_ARW.ARW", {1616, 1080}},
      // A lossy DNG: its raw data is JPEG tiles of 304 x 400, its preview 600 x 400 in 5 KB.
      {"Nikon_D500_DSC8695.dng", {600, 400}},
      {"LG_LG-H815_sample_1mp.dng", {256, 144}},
  };
  // Real files can be held to the real check, so a span that is cut off or is not a JPEG does not
  // count as a preview here.
  const JpegCheck is_complete = [](std::string_view jpeg) { return is_complete_jpeg(jpeg); };
  for (const auto &[name, size] : previews) {
    const std::string bytes = file_bytes(kFixtures / name);
    const auto found = preview_from_tiff_directories(reader_of(bytes), bytes.size(), is_complete);
    ASSERT_TRUE(found) << name;
    // The size is read from the returned bytes, which tells the expected preview from a smaller
    // thumbnail or a raw tile in the same file.
    const auto frame = jpeg_frame_of(*found);
    ASSERT_TRUE(frame) << name;
    EXPECT_EQ((std::pair{frame->width, frame->height}), size) << name;
  }
  // No TIFF, or nothing usable behind its directories: the caller scans instead.
  for (const char *name :
       {"preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3", "Canon_EOS-Kiss-X4_colorchart.dng"}) {
    const std::string bytes = file_bytes(kFixtures / name);
    EXPECT_FALSE(preview_from_tiff_directories(reader_of(bytes), bytes.size(), is_complete))
        << name;
  }
}

// Orientation is a SHORT, and TIFF puts it in the first two bytes of the four-byte value field. In
// big-endian order 6 is stored as 00 06 00 00, which would read as 393216 if taken for a LONG;
// hence both byte orders.
TEST(TiffOrientation, ReadsTheFirstDirectorysOrientationInBothByteOrders) {
  constexpr std::uint16_t kShort = 3, kLong = 4, kOrientation = 0x0112;
  for (const bool big_endian : {false, true}) {
    for (const std::uint32_t value : {1U, 3U, 6U, 8U}) {
      TiffBuilder tiff(big_endian);
      // Other tags come first, and IFD1 (a thumbnail's) says otherwise: IFD0 counts.
      const auto thumbnail = tiff.directory({{kOrientation, kShort, {2}}});
      tiff.first(tiff.directory(
          {{0x0100, kLong, {6000}}, {0x010F, 2, {0}}, {kOrientation, kShort, {value}}}, thumbnail));
      const auto found = tiff_orientation(tiff.bytes());
      ASSERT_TRUE(found.has_value()) << big_endian << " " << value;
      EXPECT_EQ(found->value, static_cast<int>(value)) << big_endian;
    }
  }
}

// The result has two levels: the outer one is empty when the directory cannot be read, the inner
// one when it was read but holds no usable orientation. Callers can thus tell "no orientation"
// from "not known from this head".
TEST(TiffOrientation, TellsAFileWithoutTheTagFromOneItCannotRead) {
  constexpr std::uint16_t kShort = 3, kLong = 4, kOrientation = 0x0112;
  TiffBuilder without(false);
  without.first(without.directory({{0x0100, kLong, {6000}}}));
  TiffBuilder as_long(true);
  as_long.first(as_long.directory({{kOrientation, kLong, {6}}}));
  TiffBuilder far(false);
  far.first(far.directory({{kOrientation, kShort, {6}}}));
  // Bytes 4 to 7 of the header hold the offset of the first directory; 70000 lies far past the end
  // of these few bytes.
  far.set32(4, 70000); // IFD0 beyond the head
  TiffBuilder cut(false);
  cut.first(cut.directory({{0x0100, kLong, {1}}, {kOrientation, kShort, {6}}}));
  // The ten bytes cover the four-byte offset of the next directory and half of the last entry, so
  // the orientation value is gone although its tag is still there.
  const std::string cut_short = cut.bytes().substr(0, cut.bytes().size() - 10);
  TiffBuilder orf(false);
  orf.first(orf.directory({{kOrientation, kShort, {8}}}));
  // Only the first four bytes change. The directory offset that follows them stays valid, so the
  // rest reads like an ordinary little-endian TIFF.
  const std::string olympus = "IIRO" + orf.bytes().substr(4);
  // The 64 zero bytes make this head long enough that it must be refused for its content, not for
  // its length.
  const std::string cr3_head = std::string("\0\0\0\x18", 4) + "ftypcrx " + std::string(64, '\0');

  struct Case {
    const char *name;
    std::string head;
    bool known;
    std::optional<int> value;
  };
  const std::vector<Case> cases = {
      {"no orientation tag", without.bytes(), true, std::nullopt},
      {"orientation of another type", as_long.bytes(), true, std::nullopt},
      {"Olympus header", olympus, true, 8},
      {"first directory beyond the head", far.bytes(), false, std::nullopt},
      {"directory cut short", cut_short, false, std::nullopt},
      {"CR3 (ISO media)", cr3_head, false, std::nullopt},
      {"RAF", "FUJIFILMCCD-RAW 0201FF383501", false, std::nullopt},
      {"too short", std::string("II*\0", 4), false, std::nullopt},
      {"empty", "", false, std::nullopt},
  };
  for (const Case &c : cases) {
    const auto found = tiff_orientation(c.head);
    EXPECT_EQ(found.has_value(), c.known) << c.name;
    if (found) {
      EXPECT_EQ(found->value, c.value) << c.name;
    }
  }
}
