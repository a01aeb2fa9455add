/*
 * Checks the walk over a JPEG's marker segments and the two readers built on it. Each call of
 * next(), or turn of a loop, yields one segment and moves the walker on; once nothing more comes,
 * stop() tells why and position() where it stands. Start-of-scan and end-of-image are still
 * yielded before they end the walk, whereas a broken segment is not. Running out of bytes is
 * cut_short, bytes that contradict the format are malformed.
 */
#include "codecs/jpeg_segments.hpp"
#include "codecs/jpeg_structure.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A marker segment: FF, the marker, the length and `body`.
std::string segment(unsigned char marker, const std::string &body) {
  const std::size_t length = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8U),
                     static_cast<char>(length & 0xFFU)} +
         body;
}

const std::string kSoi("\xFF\xD8", 2);
const std::string kEoi("\xFF\xD9", 2);
// Precision 8, 16 x 8 pixels, one component.
const std::string kFrame = segment(0xC0, std::string("\x08\x00\x08\x00\x10\x01\x01\x11\x00", 9));
// The length is passed because the body holds NULs, at which a plain literal would end.
const std::string kScan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));

struct Walked {
  std::vector<unsigned char> markers;
  std::vector<std::size_t> body_sizes;
  JpegSegmentsStop stop = JpegSegmentsStop::walking;
  std::size_t position = 0;
};

Walked walk(JpegSegments segments) {
  Walked walked;
  for (const JpegSegment &found : segments) {
    walked.markers.push_back(found.marker);
    walked.body_sizes.push_back(found.body.size());
  }
  // The loop advances this same object, so stop() and position() give their final answers only
  // after it has ended.
  walked.stop = segments.stop();
  walked.position = segments.position();
  return walked;
}

} // namespace

TEST(JpegSegments, WalksMarkersAndLengthsAndStopsWhereTheHeadersEnd) {
  using Stop = JpegSegmentsStop;
  const std::string app0 = segment(0xE0, "JFIF");
  const std::string headers = kSoi + app0 + kFrame + kScan;
  struct Case {
    const char *what;
    std::string bytes;
    std::size_t from; // 0: from the start-of-image
    std::vector<unsigned char> markers;
    Stop stop;
  };
  // The length field counts its own two bytes, so 0 and 1 are impossible and 2 means an empty
  // body. Restart markers and 0x01 carry no length, which is why the walk from inside a scan
  // yields them one right after the other.
  const std::vector<Case> cases = {
      {"headers up to the scan",
       headers + "\x12\x34" + kEoi,
       0,
       {0xE0, 0xC0, 0xDA},
       Stop::start_of_scan},
      {"no segment at all", kSoi + kEoi, 0, {0xD9}, Stop::end_of_image},
      {"data after end-of-image is not read",
       kSoi + kEoi + std::string("\xFF\x00\xFF\x01\x00", 5),
       0,
       {0xD9},
       Stop::end_of_image},
      {"fill bytes before markers",
       kSoi + "\xFF\xFF\xFF" + app0 + "\xFF" + kEoi,
       0,
       {0xE0, 0xD9},
       Stop::end_of_image},
      {"restart markers walked from inside a scan",
       "xx\xFF\xD0\xFF\xD7\xFF\x01" + kEoi,
       2,
       {0xD0, 0xD7, 0x01, 0xD9},
       Stop::end_of_image},
      {"missing start-of-image", app0 + kEoi, 0, {}, Stop::malformed},
      {"only the start-of-image", kSoi, 0, {}, Stop::cut_short},
      {"segment cut short",
       kSoi + app0 + segment(0xE1, std::string(100, 'x')).substr(0, 50),
       0,
       {0xE0},
       Stop::cut_short},
      {"cut inside the length",
       kSoi + app0 + std::string("\xFF\xE1\x00", 3),
       0,
       {0xE0},
       Stop::cut_short},
      {"cut after fill bytes", kSoi + "\xFF\xFF\xFF", 0, {}, Stop::cut_short},
      {"length 0",
       kSoi + app0 + std::string("\xFF\xE1\x00\x00", 4) + kEoi,
       0,
       {0xE0},
       Stop::malformed},
      {"length 1", kSoi + std::string("\xFF\xE1\x00\x01", 4) + kEoi, 0, {}, Stop::malformed},
      {"length 2: an empty body",
       kSoi + std::string("\xFF\xE1\x00\x02", 4) + kEoi,
       0,
       {0xE1, 0xD9},
       Stop::end_of_image},
      {"no marker where one is due", kSoi + app0 + "garbage" + kEoi, 0, {0xE0}, Stop::malformed},
      {"a stuffed zero outside a scan",
       kSoi + std::string("\xFF\x00", 2) + kEoi,
       0,
       {},
       Stop::malformed},
      {"a second start-of-image", kSoi + app0 + kSoi + kEoi, 0, {0xE0}, Stop::malformed},
  };
  for (const Case &c : cases) {
    // Without an offset the walk demands a start-of-image first; with one it begins at that byte
    // and expects a marker there, in this table just after "xx".
    const Walked walked = walk(c.from == 0 ? JpegSegments(c.bytes) : JpegSegments(c.bytes, c.from));
    EXPECT_EQ(walked.markers, c.markers) << c.what;
    EXPECT_EQ(walked.stop, c.stop) << c.what;
  }
}

TEST(JpegSegments, TellsWhereEachSegmentLiesAndWhatItHolds) {
  const std::string app1 = segment(0xE1, "Exif-ish");
  const std::string bytes = kSoi + "\xFF\xFF" + app1 + kFrame + kScan + "\x55" + kEoi;
  // Start-of-image and two fill bytes put the first segment at 4, and its 12 bytes end at 16. The
  // frame takes 13 bytes and the scan header 10, so the walk ends at 39, on the 0x55.
  JpegSegments segments(bytes);
  const auto first = segments.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->marker, 0xE1);
  EXPECT_EQ(first->at, 4U); // the 0xFF right before the marker, after the fill bytes
  EXPECT_EQ(first->end, 4 + app1.size());
  EXPECT_EQ(first->body, "Exif-ish");
  EXPECT_EQ(bytes.substr(first->at, first->end - first->at), app1);
  const auto frame = segments.next();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(is_frame_marker(frame->marker));
  const auto scan = segments.next();
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->marker, 0xDA);
  EXPECT_FALSE(segments.next());
  EXPECT_EQ(segments.stop(), JpegSegmentsStop::start_of_scan);
  // The scan's data starts where the walk stands.
  EXPECT_EQ(segments.position(), scan->end);
  EXPECT_EQ(bytes[segments.position()], '\x55');
}

TEST(JpegSegments, FrameMarkersAreTheStartOfFrameCodesOnly) {
  for (int marker = 0xC0; marker <= 0xCF; ++marker) {
    // These three codes lie within the range but stand for Huffman tables, a reserved extension
    // and arithmetic coding conditions, not for frames.
    const bool shared = marker == 0xC4 || marker == 0xC8 || marker == 0xCC;
    EXPECT_EQ(is_frame_marker(static_cast<unsigned char>(marker)), !shared) << marker;
  }
  EXPECT_FALSE(is_frame_marker(0xDA));
  for (int marker = 0xD0; marker <= 0xD7; ++marker) {
    EXPECT_TRUE(is_restart_marker(static_cast<unsigned char>(marker)));
  }
  EXPECT_FALSE(is_restart_marker(0xD8));
}

// The readers built on the walk: the structure check and the frame reader.
TEST(JpegSegments, StructureAndFrameReadersFollowTheWalk) {
  // The scan data holds a stuffed zero (FF 00) and a restart marker (FF D0), neither of which may
  // end the scan.
  const std::string jpeg =
      kSoi + kFrame + kScan + std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7) + kEoi;
  EXPECT_EQ(walk_jpeg_structure(jpeg).ending, JpegEnding::complete);
  // The end lies just after the end-of-image marker, so trailing bytes do not move it.
  EXPECT_EQ(walk_jpeg_structure(jpeg).end, jpeg.size());
  EXPECT_EQ(walk_jpeg_structure(jpeg + "trailing").end, jpeg.size());
  EXPECT_EQ(walk_jpeg_structure(jpeg.substr(0, jpeg.size() - 2)).ending, JpegEnding::cut_short);
  // An end-of-image is not enough for a complete picture: a scan without a frame before it, a
  // frame without a scan and a width of 0 are each malformed.
  EXPECT_EQ(walk_jpeg_structure(kSoi + kScan + "\x12" + kEoi).ending, JpegEnding::malformed);
  EXPECT_EQ(walk_jpeg_structure(kSoi + kFrame + kEoi).ending, JpegEnding::malformed);
  const std::string zero_width =
      segment(0xC0, std::string("\x08\x00\x08\x00\x00\x01\x01\x11\x00", 9));
  EXPECT_EQ(walk_jpeg_structure(kSoi + zero_width + kScan + kEoi).ending, JpegEnding::malformed);

  // The frame reader needs neither a scan nor an end-of-image after the frame. Height is stored
  // before width, so 00 08 00 10 reads as 8 high and 16 wide.
  const auto frame = jpeg_frame_of(kSoi + "\xFF\xFF" + segment(0xE1, "x") + kFrame);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->marker, 0xC0);
  EXPECT_EQ(frame->width, 16);
  EXPECT_EQ(frame->height, 8);
  EXPECT_FALSE(jpeg_frame_of(kSoi + kScan + kFrame)); // no frame before the scan
  // The frame's body is too short to hold a height and a width, so there is no result.
  EXPECT_FALSE(jpeg_frame_of(kSoi + segment(0xC0, "\x08\x00")));
}
