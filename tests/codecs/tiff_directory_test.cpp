/*
 * Checks how TiffReader walks the directories of a TIFF and reads the numbers in their entries,
 * mostly on small files made with TiffBuilder. A typical test builds directories, links them with
 * first(), patches single fields with set32() to create loops, false counts or bad offsets, and
 * then opens the bytes. A damaged directory or entry is expected to yield no directory or no
 * values, while open() itself still succeeds as long as the header is good. The last test compares
 * directory counts on real camera files.
 */
#include "codec_files.hpp"
#include "codecs/tiff_directory.hpp"
#include "tiff_builder.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kShort = 3, kLong = 4;
constexpr std::uint16_t kWidth = 0x0100, kSubDirectories = 0x014A;

// Offsets identify directories, so this list shows both which ones were visited and in what order.
std::vector<std::uint32_t> offsets_of(const std::vector<TiffDirectory> &directories) {
  std::vector<std::uint32_t> offsets;
  for (const TiffDirectory &directory : directories) {
    offsets.push_back(directory.offset);
  }
  return offsets;
}

// The offset of the next-directory field of the directory at `at` with `entries` entries.
std::uint32_t next_field(std::uint32_t at, std::uint32_t entries) {
  // A directory is a 2-byte count, 12 bytes per entry and then this field: with one entry at
  // offset 8 it lies at 8 + 2 + 12 = 22.
  return at + 2 + entries * 12;
}

} // namespace

TEST(TiffReader, ReadsEveryHeaderVariantInItsByteOrder) {
  struct Case {
    std::string magic;
    bool big_endian;
  };
  const Case cases[] = {
      {std::string("II*\0", 4), false},
      {std::string("MM\0*", 4), true},
      {"IIRO", false},                  // Olympus ORF
      {"IIRS", false},                  // Olympus ORF
      {"MMOR", true},                   // Olympus ORF, big-endian
      {std::string("IIU\0", 4), false}, // Panasonic RW2
  };
  for (const Case &c : cases) {
    TiffBuilder built(c.big_endian);
    // One LONG and one SHORT, because the SHORT shows whether its type is respected: 4000 is
    // stored big-endian as 0F A0 00 00, which read as a LONG would be 0x0FA00000.
    built.first(built.directory({{kWidth, kLong, {6000}}, {0x0101, kShort, {4000}}}));
    // Swaps only the 4-byte magic; the offset of the first directory after it stays as built, in
    // the byte order the case names.
    const std::string bytes = c.magic + built.bytes().substr(4);
    const auto tiff = TiffReader::open(reader_of(bytes), bytes.size());
    ASSERT_TRUE(tiff) << c.magic;
    EXPECT_EQ(tiff->big_endian(), c.big_endian) << c.magic;
    const auto directories = tiff->directories();
    ASSERT_EQ(directories.size(), 1U) << c.magic;
    ASSERT_EQ(directories[0].entries.size(), 2U) << c.magic;
    EXPECT_EQ(tiff->numbers(directories[0].entries[0], 1), std::vector<std::uint32_t>{6000});
    EXPECT_EQ(tiff->numbers(directories[0].entries[1], 1), std::vector<std::uint32_t>{4000});
  }
}

TEST(TiffReader, RefusesWhatIsNoTiffHeader) {
  // Lengths are given where a string contains zero bytes. The CR3 literal is split because \x18
  // followed directly by the f of ftyp would be read as one longer hex escape.
  const std::string refused[] = {
      std::string("II+\0\x08\0\0\0", 8), // BigTIFF
      std::string("MM\0+\0\0\0\x08", 8),
      std::string("IM*\0\x08\0\0\0", 8),
      std::string("\0\0\0\x18"
                  "ftypcrx ",
                  12),                // CR3
      "FUJIFILMCCD-RAW 0201FF383501", // RAF
      std::string("II*\0", 4),        // too short
      "",
  };
  for (const std::string &bytes : refused) {
    EXPECT_FALSE(TiffReader::open(reader_of(bytes), bytes.size())) << bytes;
    EXPECT_FALSE(tiff_header_of(bytes)) << bytes;
  }
}

TEST(TiffReader, ReadsOnlyWhatLiesInTheFile) {
  TiffBuilder built(false);
  const auto ifd0 = built.directory({{kWidth, kLong, {6000}}});
  built.first(ifd0);
  const std::string whole = built.bytes();
  const auto size = static_cast<std::uint32_t>(whole.size());
  struct Case {
    const char *what;
    std::uint32_t first;
    std::size_t cut; // the file's length
    std::size_t directories;
  };
  // The whole file is 26 bytes: the header to 8, the count to 10, the entry to 22 and the next
  // offset to 26. Cutting 8 bytes leaves 18 and breaks the entry; cutting 4 leaves 22, which keeps
  // the entry whole, so the directory still counts. Adding the directory's 18 bytes to 0xFFFFFFF0
  // in 32 bits would wrap round to 2.
  const Case cases[] = {
      {"as built", ifd0, whole.size(), 1},
      {"first directory at the end", size, whole.size(), 0},
      {"first directory past the end", size + 100, whole.size(), 0},
      {"first directory far past the end", 0xFFFFFFF0, whole.size(), 0},
      {"first directory inside the header", 4, whole.size(), 0},
      {"entries cut short", ifd0, whole.size() - 8, 0},
      {"only the next offset missing", ifd0, whole.size() - 4, 1},
  };
  for (const Case &c : cases) {
    TiffBuilder copy = built;
    copy.first(c.first);
    const std::string bytes = copy.bytes().substr(0, c.cut);
    const auto tiff = TiffReader::open(reader_of(bytes), bytes.size());
    // Opening has to succeed even in the damaged cases: the header is intact, and the damage shows
    // only in the number of directories.
    ASSERT_TRUE(tiff) << c.what;
    EXPECT_EQ(tiff->directories().size(), c.directories) << c.what;
  }
}

TEST(TiffReader, VisitsEachDirectoryOnceWhateverTheLoops) {
  TiffBuilder built(false);
  const auto a = built.directory({{kWidth, kLong, {1}}});
  const auto sub = built.directory({{kWidth, kLong, {2}}});
  // The SubIFD list names sub and also a, which the chain has already reached, so a repeat can
  // arrive by either route.
  const auto b = built.directory({{kWidth, kLong, {3}}, {kSubDirectories, kLong, {sub, a}}});
  built.first(a);
  built.set32(next_field(a, 1), b);     // a -> b
  built.set32(next_field(b, 2), a);     // b -> a again
  built.set32(next_field(sub, 1), sub); // the SubIFD chains on to itself
  const std::string &bytes = built.bytes();
  const auto tiff = TiffReader::open(reader_of(bytes), bytes.size());
  ASSERT_TRUE(tiff);
  // The main chain comes before the SubIFDs, and this is not the order in the file: a lies at 8,
  // sub at 26 and b at 52, after its two outside values.
  EXPECT_EQ(offsets_of(tiff->directories()), (std::vector<std::uint32_t>{a, b, sub}));

  // A chain longer than any camera writes stops at kMaxDirectories.
  TiffBuilder chain(true);
  std::vector<std::uint32_t> at;
  for (int i = 0; i < 100; ++i) {
    at.push_back(chain.directory({{kWidth, kLong, {static_cast<std::uint32_t>(i)}}}));
    if (i > 0) {
      // A directory's successor does not exist yet when it is built, so each new one is written
      // into the next field of the one before.
      chain.set32(next_field(at[i - 1], 1), at[i]);
    }
  }
  chain.first(at[0]);
  const auto long_chain = TiffReader::open(reader_of(chain.bytes()), chain.bytes().size());
  ASSERT_TRUE(long_chain);
  EXPECT_EQ(long_chain->directories().size(), TiffReader::kMaxDirectories);
}

TEST(TiffReader, CountsThatOverflowOrPointOutsideGiveNoValues) {
  TiffBuilder built(false);
  // These 16 bytes at offset 8 are real data to point at, so that entries 3, 4 and 6 are refused
  // for their count or type and not for a bad offset.
  const auto values_at = built.append(std::string(16, '\x01'));
  const auto ifd0 = built.directory({
      {kWidth, kLong, {7}},          // 0: one value in the entry
      {0x0102, kShort, {8, 9}},      // 1: two SHORTs in the entry
      {0x0111, kLong, {1, 2, 3, 4}}, // 2: four LONGs where the entry points
      {0x0117, kLong, {values_at}},  // 3: its count set to 2^32 - 1 below
      {0x0118, kLong, {values_at}},  // 4: 2^30 + 1 LONGs: 4 GiB + 4 bytes, wrapping 32 bits
      {0x0119, kLong, {values_at}},  // 5: 2 LONGs pointing past the end
      {0x011A, 5, {values_at}},      // 6: a RATIONAL is no number read here
  });
  built.first(ifd0);
  // Skips the 2-byte directory count, the earlier entries, and this entry's tag and type. The
  // value field follows 4 bytes later; once the count no longer fits in the entry, that field is
  // taken as an offset.
  const auto count_field = [&](std::uint32_t entry) { return ifd0 + 2 + entry * 12 + 4; };
  built.set32(count_field(3), std::numeric_limits<std::uint32_t>::max());
  built.set32(count_field(4), (1U << 30U) + 1);
  built.set32(count_field(5), 2);
  // Two LONGs from here end at 2^32 + 4, which in 32 bits would wrap to 4 and seem to lie inside
  // the file.
  built.set32(count_field(5) + 4, 0xFFFFFFFC);
  const std::string &bytes = built.bytes();
  const auto tiff = TiffReader::open(reader_of(bytes), bytes.size());
  ASSERT_TRUE(tiff);
  const auto directory = tiff->directory(ifd0);
  ASSERT_TRUE(directory);
  const auto &entries = directory->entries;
  // The second argument of numbers() is the most values the caller accepts. With the largest
  // possible limit, an empty result below cannot be due to that limit.
  constexpr auto kAny = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(tiff->numbers(entries[0], 1), std::vector<std::uint32_t>{7});
  EXPECT_EQ(tiff->numbers(entries[1], 2), (std::vector<std::uint32_t>{8, 9}));
  EXPECT_EQ(tiff->numbers(entries[2], 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(tiff->numbers(entries[2], 3).empty()); // more values than asked for
  EXPECT_TRUE(tiff->numbers(entries[3], kAny).empty());
  EXPECT_TRUE(tiff->numbers(entries[4], kAny).empty());
  EXPECT_TRUE(tiff->numbers(entries[5], kAny).empty());
  EXPECT_TRUE(tiff->numbers(entries[6], kAny).empty());

  // A directory claiming 65535 entries, or more than the file holds, is no directory.
  TiffBuilder many(true);
  const auto at = many.directory({{kWidth, kLong, {1}}});
  many.first(at);
  std::string huge = many.bytes();
  // The file is big-endian, so the byte at `at` is the high half of the entry count.
  huge[at] = '\xFF';
  huge[at + 1] = '\xFF';
  const auto huge_tiff = TiffReader::open(reader_of(huge), huge.size());
  ASSERT_TRUE(huge_tiff);
  EXPECT_FALSE(huge_tiff->directory(at));
  huge[at] = '\x00';
  // Nine entries need 2 + 9 * 12 = 110 bytes from offset 8, but the file has only 26. This count
  // is small enough to look plausible, so the file's size has to rule it out.
  huge[at + 1] = '\x09';
  EXPECT_FALSE(huge_tiff->directory(at));
  huge[at + 1] = '\x00';
  EXPECT_FALSE(huge_tiff->directory(at)); // and none
}

// The directories of the real camera files, IFD0, its chain and their SubIFDs, each once: as
// many as exiftool -v2 lists (the private SR2 directory of an ARW aside).
TEST(TiffReader, ReadsTheDirectoriesOfRealCameraFiles) {
  REQUIRE_FIXTURES();
  const std::pair<const char *, std::size_t> files[] = {
      {"preview-only/Nikon_D7100_NEF.NEF", 4},            // IFD0 and 3 SubIFDs
      {"preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", 4}, // IFD0 .. IFD3
      {"preview-only/Sony_SLT-A55V_ARW.ARW", 3},          // IFD0, a SubIFD, IFD1
      {"Nikon_D500_DSC8695.dng", 4},
      {"LG_LG-H815_sample_1mp.dng", 2},
      {"GoPro_HERO6-Black_GOPR0024.GPR", 1},
  };
  for (const auto &[name, count] : files) {
    const std::string bytes = file_bytes(kFixtures / name);
    const auto tiff = TiffReader::open(reader_of(bytes), bytes.size());
    ASSERT_TRUE(tiff) << name;
    const auto directories = tiff->directories();
    EXPECT_EQ(directories.size(), count) << name;
    // Must stop the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(directories.empty()) << name;
    EXPECT_EQ(directories.front().offset, tiff->first_directory()) << name;
  }
}
