/*
 * Feeds hand-built and real camera bytes to the capture time readers and checks what comes back.
 * Small builders lay out a TIFF, which is also wrapped in a JPEG, a RAF or a CR3; a ByteReader
 * serves the bytes, the format's reader returns date, fraction and offset as texts, and capture_ms
 * turns those into milliseconds since 1970. From a reader, nullopt means that the bytes are not of
 * its format, while a result without texts means that the format was recognised but no capture
 * time was found. A change to the readers must keep the two apart.
 */
#include "codec_files.hpp"
#include "codecs/camera_capture_time.hpp"
#include "codecs/cr3_capture_time.hpp"
#include "codecs/exif_date_time.hpp"
#include "codecs/jpeg_capture_time.hpp"
#include "codecs/raf_capture_time.hpp"
#include "codecs/tiff_capture_time.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Text = std::optional<std::string>;

// 2024-03-10 14:30:05 UTC.
constexpr std::int64_t kMarch10 = 1710081005000;
// The present as handed to capture_ms, 19:33:20 UTC on that day, so that results do not depend on
// the machine's clock. The 2025:12:18 cases test the limit on future dates to the second and have
// to move with it.
constexpr std::int64_t kNow = 1766000000000; // 2025-12-17

// The accepted form is exactly 19 characters naming a date that exists. The result is taken as
// UTC, and a second before 1970 gives -1000, so a negative number is a valid time and nullopt
// alone means failure.
TEST(ExifDateTime, ReadsOnlyWellFormedDatesAndTimes) {
  struct Case {
    const char *text;
    std::optional<std::int64_t> ms;
  };
  // Several refused texts are 19 characters long too, such as the one starting with a space, the
  // one of blanks and colons and the one with "+3" as its month. A check of the length, or a
  // number parser that accepts blanks and signs, would let them through.
  const std::vector<Case> cases = {
      {"2024:03:10 14:30:05", kMarch10},
      {"1970:01:01 00:00:00", 0},
      {"1969:12:31 23:59:59", -1000},
      {"2000:02:29 12:00:00", 951825600000}, // a leap day of a century divisible by 400
      {"2024:02:29 00:00:00", 1709164800000},
      {"9999:12:31 23:59:59", 253402300799000},
      {"0000:00:00 00:00:00", std::nullopt},
      {"0000:01:01 00:00:00", std::nullopt},
      {"2023:02:29 00:00:00", std::nullopt}, // not a leap year
      {"1900:02:29 00:00:00", std::nullopt},
      {"2024:04:31 00:00:00", std::nullopt},
      {"2024:13:01 00:00:00", std::nullopt},
      {"2024:00:10 00:00:00", std::nullopt},
      {"2024:03:00 00:00:00", std::nullopt},
      {"2024:03:10 24:00:00", std::nullopt},
      {"2024:03:10 23:60:00", std::nullopt},
      {"2024:03:10 23:59:60", std::nullopt},
      {"2024-03-10 14:30:05", std::nullopt},
      {"2024:03:10T14:30:05", std::nullopt},
      {"2024:03:10 14:30", std::nullopt},
      {"2024:03:10 14:30:05 ", std::nullopt},
      {"2024:03:10 14:30:05.5", std::nullopt},
      {" 2024:03:10 14:30:0", std::nullopt},
      {"2024:0a:10 14:30:05", std::nullopt},
      {"2024:+3:10 14:30:05", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(exif_date_time_ms(c.text), c.ms) << '"' << c.text << '"';
  }
}

TEST(ExifDateTime, ReadsFractionsAndOffsets) {
  struct Fraction {
    const char *text;
    std::optional<std::int64_t> ms;
  };
  // The digits stand after a decimal point, so leading zeros count: "5" is 500 ms, "05" is 50 ms.
  // Digits past the third add nothing here ("123456" gives 123). Unusable text gives nullopt, not
  // 0, which is what "00" gives.
  for (const Fraction &c : std::vector<Fraction>{{"5", 500},
                                                 {"05", 50},
                                                 {"005", 5},
                                                 {"00", 0},
                                                 {"43", 430},
                                                 {"123456", 123},
                                                 {"999", 999},
                                                 {"", std::nullopt},
                                                 {"4a", std::nullopt},
                                                 {"-5", std::nullopt},
                                                 {" 5", std::nullopt}}) {
    EXPECT_EQ(exif_sub_second_ms(c.text), c.ms) << '"' << c.text << '"';
  }
  struct Offset {
    const char *text;
    std::optional<std::int64_t> ms;
  };
  // The sign covers hours and minutes together: "-05:30" is -(5 * 3600 + 30 * 60) * 1000 =
  // -19800000. It is required, and hour 24 or minute 60 is refused.
  for (const Offset &c : std::vector<Offset>{{"+02:00", 7200000},
                                             {"-05:30", -19800000},
                                             {"+00:00", 0},
                                             {"-00:00", 0},
                                             {"+14:00", 50400000},
                                             {"+24:00", std::nullopt},
                                             {"+02:60", std::nullopt},
                                             {"02:00", std::nullopt},
                                             {"+2:00", std::nullopt},
                                             {"+02:00:00", std::nullopt},
                                             {"+0200", std::nullopt},
                                             {"   :  ", std::nullopt},
                                             {"", std::nullopt}}) {
    EXPECT_EQ(exif_offset_ms(c.text), c.ms) << '"' << c.text << '"';
  }
}

TEST(ExifDateTime, CaptureTimeAddsTheFractionTakesOffTheOffsetAndRefusesTheFarFuture) {
  struct Case {
    ExifCaptureTexts texts;
    std::optional<std::int64_t> ms;
  };
  // The last cases show that the future limit is applied after the offset is taken off: 21:33:20
  // at +02:00 is exactly a day after kNow and passes, 21:33:21 is one second too far.
  const std::vector<Case> cases = {
      {{"2024:03:10 14:30:05", Text(), Text()}, kMarch10},
      {{"2024:03:10 14:30:05", "5", Text()}, kMarch10 + 500},
      {{"2024:03:10 14:30:05", "05", Text()}, kMarch10 + 50},
      {{"2024:03:10 16:30:05", "25", "+02:00"}, kMarch10 + 250},
      {{"2024:03:10 09:00:05", Text(), "-05:30"}, kMarch10},
      // A bad fraction or offset is left out; the date and time still stand.
      {{"2024:03:10 14:30:05", "x", "+99:99"}, kMarch10},
      {{"0000:00:00 00:00:00", "5", "+02:00"}, std::nullopt},
      {{Text(), "5", "+02:00"}, std::nullopt},
      // Up to a day ahead of now is a clock in another zone; further is a wrong clock.
      {{"2025:12:18 19:33:20", Text(), Text()}, kNow + 24 * 3600 * 1000},
      {{"2025:12:18 19:33:21", Text(), Text()}, std::nullopt},
      {{"2025:12:18 21:33:21", Text(), "+02:00"}, std::nullopt},
      {{"2025:12:18 21:33:20", Text(), "+02:00"}, kNow + 24 * 3600 * 1000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(capture_ms(c.texts, kNow), c.ms)
        << c.texts.date_time.value_or("-") << " " << c.texts.sub_seconds.value_or("-") << " "
        << c.texts.offset.value_or("-");
  }
}

// The explicit lengths keep the NULs, at which a plain literal would end. A text with nothing left
// after trimming becomes nullopt, so a blank field looks the same as a missing one.
TEST(ExifDateTime, TextsStopAtTheirNulAndLoseTrailingSpaces) {
  EXPECT_EQ(exif_text(std::string("2024:03:10 14:30:05\0", 20)), "2024:03:10 14:30:05");
  EXPECT_EQ(exif_text(std::string("43\0\0", 4)), "43");
  EXPECT_EQ(exif_text("43  "), "43");
  EXPECT_EQ(exif_text(std::string("\0\0\0\0", 4)), std::nullopt);
  EXPECT_EQ(exif_text("    "), std::nullopt);
  EXPECT_EQ(exif_text(""), std::nullopt);
}

// TIFF bytes with an EXIF directory (or IFD0 itself) holding the given ASCII entries.
class ExifTiff {
public:
  explicit ExifTiff(bool big_endian) : big_(big_endian) {}

  // The NUL is part of the stored value and its count: "25" takes 3 bytes and fits in the entry, a
  // date takes 20 and does not. Entries are written in the order they were added.
  ExifTiff &text(std::uint16_t tag, const std::string &value) {
    entries_.push_back({tag, 2, value + '\0'});
    return *this;
  }
  // An entry stored as it is given (type and bytes), without a NUL added.
  ExifTiff &raw(std::uint16_t tag, std::uint16_t type, const std::string &value) {
    entries_.push_back({tag, type, value});
    return *this;
  }
  // Puts the entries in IFD0, without an EXIF directory.
  ExifTiff &in_first_directory() {
    in_first_ = true;
    return *this;
  }
  // Points the EXIF directory pointer at `offset` instead of the directory.
  ExifTiff &exif_pointer(std::uint32_t offset) {
    pointer_ = offset;
    return *this;
  }

  // Writes the header, the directories and then the values too long for an entry. With one date in
  // an EXIF directory, IFD0 starts at 8 and takes 2 + 12 + 4 = 18 bytes, the EXIF directory starts
  // at 26, its value at 26 + 2 + 12 + 4 = 44, and the file ends at 64.
  std::string bytes() const {
    std::string out = big_ ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    put32(out, 8);
    if (!in_first_) {
      // IFD0: one entry, the EXIF directory's offset (just after IFD0).
      put16(out, 1);
      put16(out, exif_tag::kExifDirectory);
      put16(out, 4);
      put32(out, 1);
      put32(out, pointer_.value_or(8 + 18));
      put32(out, 0);
    }
    const std::size_t directory = out.size();
    // Where the long values will start: after the count, 12 bytes for each entry and the closing
    // 4-byte offset. This sum must match what is written below, or the entries point at the wrong
    // bytes.
    const std::size_t data = directory + 2 + 12 * entries_.size() + 4;
    std::string values;
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    for (const Entry &entry : entries_) {
      put16(out, entry.tag);
      put16(out, entry.type);
      put32(out, static_cast<std::uint32_t>(entry.value.size()));
      // TIFF keeps a value of up to 4 bytes in the entry itself, from its first byte on in either
      // byte order, and puts an offset there for longer ones.
      if (entry.value.size() <= 4) {
        std::string field = entry.value;
        field.resize(4, '\0');
        out += field;
      } else {
        put32(out, static_cast<std::uint32_t>(data + values.size()));
        values += entry.value;
      }
    }
    put32(out, 0);
    return out + values;
  }

private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::string value;
  };
  // Keeps only the low 16 bits of v, so larger numbers have to be split first, as put32 does.
  void put16(std::string &out, std::uint32_t v) const {
    const char hi = static_cast<char>(v >> 8U);
    const char lo = static_cast<char>(v);
    out += big_ ? std::string{hi, lo} : std::string{lo, hi};
  }
  void put32(std::string &out, std::uint32_t v) const {
    if (big_) {
      put16(out, v >> 16U);
      put16(out, v & 0xFFFFU);
    } else {
      put16(out, v & 0xFFFFU);
      put16(out, v >> 16U);
    }
  }

  bool big_;
  bool in_first_ = false;
  // When unset, the pointer leads to the directory that bytes() writes. It has no effect on
  // entries placed in IFD0, where no pointer is written.
  std::optional<std::uint32_t> pointer_;
  std::vector<Entry> entries_;
};

std::optional<ExifCaptureTexts> tiff_texts(const std::string &bytes) {
  return tiff_capture_texts(reader_of(bytes), bytes.size());
}

TEST(TiffCaptureTime, ReadsTheThreeTextsInEitherByteOrder) {
  for (const bool big_endian : {false, true}) {
    const std::string tiff = ExifTiff(big_endian)
                                 .text(exif_tag::kDateTimeOriginal, "2024:03:10 16:30:05")
                                 .text(exif_tag::kSubSecTimeOriginal, "25")
                                 .text(exif_tag::kOffsetTimeOriginal, "+02:00")
                                 .bytes();
    const auto texts = tiff_texts(tiff);
    ASSERT_TRUE(texts) << big_endian;
    EXPECT_EQ(*texts, (ExifCaptureTexts{"2024:03:10 16:30:05", "25", "+02:00"})) << big_endian;
    EXPECT_EQ(capture_ms(*texts, kNow), kMarch10 + 250);
  }
  // The header variants of Olympus ORF ("IIRO", "MMOR") and Panasonic RW2 ("IIU\0").
  for (const std::string &magic :
       std::vector<std::string>{"IIRO", "MMOR", std::string("IIU\0", 4)}) {
    // The builder must use the byte order that the first letter of the magic announces. The
    // replacement is 4 bytes like the original; any other length would shift everything the
    // offsets point at.
    std::string tiff =
        ExifTiff(magic[0] == 'M').text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05").bytes();
    tiff.replace(0, 4, magic);
    const auto texts = tiff_texts(tiff);
    ASSERT_TRUE(texts) << magic;
    EXPECT_EQ(texts->date_time, "2024:03:10 14:30:05") << magic;
  }
}

TEST(TiffCaptureTime, TakesShortValuesFromTheEntryAndPaddedOnesAsTheyStand) {
  // "5" with its NUL fits the entry's value field; cameras pad fractions with spaces.
  auto texts = tiff_texts(ExifTiff(false)
                              .text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05")
                              .text(exif_tag::kSubSecTimeOriginal, "5")
                              .bytes());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->sub_seconds, "5");
  EXPECT_EQ(capture_ms(*texts, kNow), kMarch10 + 500);

  // Here the fraction fills its four bytes without a NUL, and the offset is stored with type 7
  // instead of 2; both are still read. Taking off -05:30 adds 19800000 ms.
  texts = tiff_texts(ExifTiff(true)
                         .text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05")
                         .raw(exif_tag::kSubSecTimeOriginal, 2, "05  ")
                         .raw(exif_tag::kOffsetTimeOriginal, 7, "-05:30")
                         .bytes());
  ASSERT_TRUE(texts);
  EXPECT_EQ(*texts, (ExifCaptureTexts{"2024:03:10 14:30:05", "05", "-05:30"}));
  EXPECT_EQ(capture_ms(*texts, kNow), kMarch10 + 50 + 19800000);
}

TEST(TiffCaptureTime, KeepsBadDatesAsTheyStandWithoutATime) {
  // The reader passes the text on without judging it, and capture_ms decides. The last date is a
  // real one but lies more than a day after kNow.
  const std::vector<std::string> bad = {"0000:00:00 00:00:00", "2024:13:45 25:61:61",
                                        "not a date at all", "2099:01:01 00:00:00"};
  for (const std::string &date : bad) {
    const auto texts = tiff_texts(ExifTiff(false).text(exif_tag::kDateTimeOriginal, date).bytes());
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->date_time, date);
    EXPECT_EQ(capture_ms(*texts, kNow), std::nullopt) << date;
  }
  // A value far longer than any date is cut, never read whole.
  const std::string long_text(100000, '7');
  const auto texts =
      tiff_texts(ExifTiff(false).text(exif_tag::kDateTimeOriginal, long_text).bytes());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->date_time, long_text.substr(0, kMaxExifTextBytes));
}

TEST(TiffCaptureTime, FallsBackToTheFirstDirectoryAndFindsNothingWhereNothingIs) {
  auto texts = tiff_texts(ExifTiff(false)
                              .text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05")
                              .in_first_directory()
                              .bytes());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->date_time, "2024:03:10 14:30:05");

  // A TIFF that holds no capture time, an empty (all-NUL) one, an EXIF pointer past the end or
  // back at IFD0, a value whose offset lies outside: texts of nothing, never a crash.
  const std::vector<std::string> empty = {
      ExifTiff(false).text(0x0132, "2024:03:10 14:30:05").bytes(),
      ExifTiff(false).raw(exif_tag::kDateTimeOriginal, 2, std::string(20, '\0')).bytes(),
      ExifTiff(true)
          .text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05")
          .exif_pointer(1u << 30)
          .bytes(),
      ExifTiff(false)
          .text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05")
          .exif_pointer(8)
          .bytes(),
      ExifTiff(false).raw(exif_tag::kDateTimeOriginal, 3, "2024:03:10 14:30:05").bytes(),
  };
  // Each of these still has a valid TIFF header, so the result is present and only date_time is
  // missing. The pointer to 8 leads back to IFD0, whose single entry is that pointer; the last
  // file stores its date with type 3, which is not taken as text.
  for (const std::string &tiff : empty) {
    texts = tiff_texts(tiff);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->date_time, std::nullopt);
  }
  // The 20-byte date lies at 44, at the end of the file. After the cut the entry points exactly at
  // the new end, where reader_of returns an empty string and not nullopt.
  std::string outside =
      ExifTiff(false).text(exif_tag::kDateTimeOriginal, "2024:03:10 14:30:05").bytes();
  outside.resize(outside.size() - 20); // the value's bytes are cut off
  texts = tiff_texts(outside);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->date_time, std::nullopt);

  EXPECT_EQ(tiff_texts("not a tiff at all"), std::nullopt);
  EXPECT_EQ(tiff_texts(""), std::nullopt);
}

// A JPEG whose Exif segment holds `tiff`, after a segment of `filler` bytes (an ICC profile).
std::string jpeg_with_exif(const std::string &tiff, std::size_t filler = 0) {
  // The 16-bit length counts its own two bytes but not the marker, so a body can hold at most
  // 65533 bytes.
  const auto segment = [](unsigned char marker, const std::string &body) {
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8U),
                       static_cast<char>(length & 0xFFU)} +
           body;
  };
  std::string jpeg("\xFF\xD8", 2);
  jpeg += segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  std::size_t left = filler;
  // Splits the filler to stay below that limit: 150000 bytes become segments of 60000, 60000 and
  // 30000.
  while (left > 0) {
    const std::size_t piece = std::min<std::size_t>(left, 60000);
    jpeg += segment(0xE2, std::string(piece, 'i'));
    left -= piece;
  }
  // XMP shares the marker 0xE1 with Exif and comes first, so a reader has to check how the body
  // starts and not just the marker.
  jpeg += segment(0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + "<x/>");
  if (!tiff.empty()) {
    jpeg += segment(0xE1, std::string("Exif\0\0", 6) + tiff);
  }
  jpeg += segment(0xDA, std::string("\1\1\0\0\x3F\0", 6));
  return jpeg + std::string(5000, '\x55') + "\xFF\xD9";
}

// The TIFF that the JPEG and RAF tests embed. kTextsMarch10 is what must be read from it, so the
// two change together.
const std::string kTiffMarch10 = ExifTiff(false)
                                     .text(exif_tag::kDateTimeOriginal, "2024:03:10 16:30:05")
                                     .text(exif_tag::kSubSecTimeOriginal, "25")
                                     .text(exif_tag::kOffsetTimeOriginal, "+02:00")
                                     .bytes();
const ExifCaptureTexts kTextsMarch10{"2024:03:10 16:30:05", "25", "+02:00"};

TEST(JpegCaptureTime, ReadsTheExifSegmentPastOthersOfAnySize) {
  for (const std::size_t filler : {std::size_t{0}, std::size_t{20000}, std::size_t{150000}}) {
    const std::string jpeg = jpeg_with_exif(kTiffMarch10, filler);
    const auto texts = jpeg_capture_texts(reader_of(jpeg), jpeg.size());
    ASSERT_TRUE(texts) << filler;
    EXPECT_EQ(*texts, kTextsMarch10) << filler;
    EXPECT_EQ(camera_capture_texts(reader_of(jpeg), jpeg.size()), kTextsMarch10);
  }
}

TEST(JpegCaptureTime, AJpegWithoutExifOrCutShortHasNoTexts) {
  std::string jpeg = jpeg_with_exif("");
  EXPECT_EQ(jpeg_capture_texts(reader_of(jpeg), jpeg.size()), ExifCaptureTexts{});
  // Start-of-image and JFIF segment take 20 bytes and the filler's header 4, so the filler covers
  // 24 to 20023 and the cut comes before the Exif segment.
  jpeg = jpeg_with_exif(kTiffMarch10, 20000);
  jpeg.resize(20010); // inside the filler
  EXPECT_EQ(jpeg_capture_texts(reader_of(jpeg), jpeg.size()), ExifCaptureTexts{});
  // Exif segment holding no TIFF.
  jpeg = jpeg_with_exif("II*\0");
  EXPECT_EQ(jpeg_capture_texts(reader_of(jpeg), jpeg.size()), ExifCaptureTexts{});
  const std::string other = "\x89PNG\r\n\x1a\n....";
  EXPECT_EQ(jpeg_capture_texts(reader_of(other), other.size()), std::nullopt);
  EXPECT_EQ(camera_capture_texts(reader_of(other), other.size()), std::nullopt);
}

// Puts the JPEG's offset at byte 84 and its length at 88, both big-endian, and the JPEG itself at
// jpeg_at. That must be at least 92, or the second resize would cut into the two numbers.
std::string raf_with(const std::string &jpeg, std::uint32_t jpeg_at, std::uint32_t length) {
  std::string raf = "FUJIFILMCCD-RAW 0201FF383501";
  raf.resize(84, '\0');
  for (const std::uint32_t v : {jpeg_at, length}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      raf += static_cast<char>((v >> static_cast<unsigned>(shift)) & 0xFFU);
    }
  }
  raf.resize(jpeg_at, '\0');
  return raf + jpeg + std::string(1000, '\x11');
}

TEST(RafCaptureTime, ReadsTheEmbeddedJpegTheHeaderPointsAt) {
  const std::string jpeg = jpeg_with_exif(kTiffMarch10);
  const std::string raf = raf_with(jpeg, 148, static_cast<std::uint32_t>(jpeg.size()));
  EXPECT_EQ(raf_capture_texts(reader_of(raf), raf.size()), kTextsMarch10);
  EXPECT_EQ(camera_capture_texts(reader_of(raf), raf.size()), kTextsMarch10);

  // A pointer past the file's end, or a length running past it: no texts, no crash.
  for (const auto &[at, length] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {148, 0xFFFFFFF0U}, {0xFFFFFFF0U, 100}, {148, 10}}) {
    // Only the two header numbers change. In 32 bits 148 + 0xFFFFFFF0 would wrap to 132 and
    // 0xFFFFFFF0 + 100 to 84, both inside the file, so a range check needs wider numbers. A length
    // of 10 ends within the JFIF segment, before the Exif one.
    std::string broken = raf_with(jpeg, 148, static_cast<std::uint32_t>(jpeg.size()));
    for (int i = 0; i < 4; ++i) {
      broken[84 + static_cast<std::size_t>(i)] = static_cast<char>(at >> (24 - 8 * i));
      broken[88 + static_cast<std::size_t>(i)] = static_cast<char>(length >> (24 - 8 * i));
    }
    EXPECT_EQ(raf_capture_texts(reader_of(broken), broken.size()), ExifCaptureTexts{});
  }
  const std::string head = "FUJIFILMCCD-RAW ";
  EXPECT_EQ(raf_capture_texts(reader_of(head), head.size()), ExifCaptureTexts{});
}

// An ISO media box: 32-bit size, type, content.
std::string box(const std::string &type, const std::string &content) {
  const std::size_t size = content.size() + 8;
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((size >> static_cast<unsigned>(shift)) & 0xFFU);
  }
  return out + type + content;
}

const std::string kCanonUuid("\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48",
                             16);

TEST(Cr3CaptureTime, FindsTheExifBoxInCanonsMetadataBox) {
  // In a CR3 the CMT2 box is a TIFF of its own with the capture entries in IFD0, hence
  // in_first_directory().
  const std::string exif = ExifTiff(false)
                               .text(exif_tag::kDateTimeOriginal, "2024:03:10 16:30:05")
                               .text(exif_tag::kSubSecTimeOriginal, "25")
                               .text(exif_tag::kOffsetTimeOriginal, "+02:00")
                               .in_first_directory()
                               .bytes();
  const std::string ftyp = box("ftyp", "crx " + std::string("\0\0\0\1crx isom", 12));
  const std::string canon = box("uuid", kCanonUuid + box("CNCV", "CanonCR3_001/00.09.00/00.00.00") +
                                            box("CMT1", "II*\0") + box("CMT2", exif));
  // A uuid box with another identifier comes first and has a CMT2 box too, so taking the first of
  // either would miss the date.
  const std::string other_uuid = box("uuid", std::string(16, 'u') + box("CMT2", "MM\0*"));
  const std::string cr3 =
      ftyp + box("moov", other_uuid + canon) + box("mdat", std::string(999, 'd'));
  EXPECT_EQ(cr3_capture_texts(reader_of(cr3), cr3.size()), kTextsMarch10);

  // Cut anywhere, or with a box claiming more than its parent holds: nothing, never a crash.
  for (std::size_t cut = 12; cut < cr3.size(); cut += 7) {
    const std::string part = cr3.substr(0, cut);
    const auto texts = cr3_capture_texts(reader_of(part), part.size());
    ASSERT_TRUE(texts);
    // This sum is the end of the moov box, whose last content is the CMT2 box with the date; a
    // shorter part must give no texts. Every part is still recognised as a CR3, since the cuts
    // start at 12, just after the size, type and brand.
    if (cut < ftyp.size() + 8 + other_uuid.size() + canon.size()) {
      EXPECT_EQ(*texts, ExifCaptureTexts{}) << cut;
    }
  }
  // Changing the highest byte of the big-endian size makes the box claim about 2 GB.
  std::string lying = cr3;
  lying[ftyp.size()] = '\x7F'; // the moov box's size
  EXPECT_EQ(cr3_capture_texts(reader_of(lying), lying.size()), ExifCaptureTexts{});
  const std::string heic = box("ftyp", "heic" + std::string(8, '\0'));
  EXPECT_EQ(cr3_capture_texts(reader_of(heic), heic.size()), std::nullopt);
}

// Counts the bytes a reader hands out.
ByteReader counting(const std::string &bytes, std::uint64_t &total) {
  // Adds up what is returned, not what is asked for, and counts repeated reads again. Both
  // references must outlive the reader.
  return [&bytes, &total](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
    if (offset > bytes.size()) {
      return std::nullopt;
    }
    std::string piece = bytes.substr(offset, length);
    total += piece.size();
    return piece;
  };
}

// Real camera files, with what `exiftool -DateTimeOriginal -SubSecTimeOriginal
// -OffsetTimeOriginal` reads in them.
TEST(CameraCaptureTime, ReadsRealCameraFilesAsExiftoolDoesReadingOnlyTheirHeads) {
  REQUIRE_FIXTURES();
  struct Case {
    const char *file;
    bool known;
    ExifCaptureTexts texts;
  };
  const std::vector<Case> cases = {
      {"preview-only/Nikon_D7100_NEF.NEF", true, {"2013:09:03 09:45:16", "40", Text()}},
      {"preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", true, {"2007:10:18 13:44:32", "00", Text()}},
      {"preview-only/Sony_SLT-A55V_ARW.ARW", true, {"2017:10:22 11:54:20", Text(), Text()}},
      {"preview-only/Fujifilm_FinePix-S5Pro_FujiFilm.raf",
       true,
       {"2007:05:22 13:58:30", Text(), Text()}},
      {"Nikon_D500_DSC8695.dng", true, {"2026:07:20 22:20:59", "43", Text()}},
      {"LG_LG-H815_sample_1mp.dng", true, {"2015:06:08 12:10:44", Text(), Text()}},
      {"GoPro_HERO6-Black_GOPR0024.GPR", true, {"2016:01:01 23:07:27", Text(), Text()}},
      // A DateTimeOriginal of twenty NUL bytes, and a TIFF with none at all.
      {"Canon_EOS-Kiss-X4_colorchart.dng", true, {}},
      {"Kodak_DC50_RAW_KODAK_DC50.KDC", true, {}},
      {"preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3",
       true,
       {"2021:05:12 12:21:21", "92", "+02:00"}},
      {"preview-only/Canon_EOS-R6_canon-r6.cr3", true, {"2025:09:06 20:24:47", "72", "-08:00"}},
      // Structures these readers leave to Exiv2.
      {"Canon_EOS-D30_CRW.CRW", false, {}},
      {"Kodak_C330_RAW_KODAK_C330_FORMAT_NONE_YRGB.raw", false, {}},
  };
  for (const Case &c : cases) {
    const std::string bytes = file_bytes(kFixtures / c.file);
    // file_bytes returns an empty string for an unreadable file, which would otherwise pass for an
    // unknown format.
    ASSERT_FALSE(bytes.empty()) << c.file;
    std::uint64_t read = 0;
    const auto texts = camera_capture_texts(counting(bytes, read), bytes.size());
    EXPECT_EQ(texts.has_value(), c.known) << c.file;
    if (texts) {
      EXPECT_EQ(*texts, c.texts) << c.file;
    }
    // This limits the sum of all reads, not how far into the file they reach, and applies to
    // unrecognised files as well.
    EXPECT_LT(read, 40000U) << c.file << " of " << bytes.size() << " bytes";
  }
}

} // namespace
