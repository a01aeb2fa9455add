/*
 * Checks the search for the largest JPEG stream inside a file's bytes against hand-built files,
 * random ones and a real camera file. jpeg_stream() makes streams of an exact size, which the
 * tests pad, nest or join before passing them to find_largest_embedded_jpeg() for the span or to
 * extract_embedded_jpeg_from() for the bytes or an error text. literal_scan() gives the expected
 * span for random input, where no answer can be written by hand.
 */
#include "codec_files.hpp"
#include "codecs/raw_embedded_previews.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

namespace fs = std::filesystem;

// The scan exactly as the extraction is defined: from every start marker, search forward for
// the first end pair. Quadratic, kept here as the reference the linear scan must match.
std::optional<JpegSpan> literal_scan(std::string_view b) {
  const std::size_t n = b.size();
  std::optional<JpegSpan> best;
  if (n < 4) {
    return best;
  }
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    if (at(i) != 0xFF || at(i + 1) != 0xD8 || at(i + 2) != 0xFF) {
      continue;
    }
    // Starting at i + 3 lets the FF that closes the start marker also open the end pair, so FF D8
    // FF D9 is a complete span of 4 bytes, [0, 4).
    for (std::size_t k = i + 3; k < n; ++k) {
      if (at(k - 1) == 0xFF && at(k) == 0xD9) {
        const JpegSpan span{i, k + 1};
        // With >= a later span of equal length replaces the earlier one, the tie rule
        // EqualLengthsGoToTheLaterStream expects.
        if (!best || span.size() >= best->size()) {
          best = span;
        }
        break;
      }
    }
  }
  return best;
}

// A JPEG-like stream of exactly `size` bytes (size >= 6): FF D8 FF, filler, FF D9.
std::string jpeg_stream(std::size_t size, char filler = 0x11) {
  std::string stream = "\xFF\xD8\xFF";
  stream.append(size - 5, filler);
  stream += "\xFF\xD9";
  return stream;
}

// Folds both outcomes into one string, so that a table row can expect either a length or an error.
std::string describe(const BytesResult &result) {
  return result.bytes ? "bytes:" + std::to_string(result.bytes->size()) : result.error;
}

TEST(EmbeddedJpeg, FollowsTheCandidateRules) {
  const std::string pad(1000, '\0');
  const std::string small = jpeg_stream(60'000, 0x22);
  const std::string large = jpeg_stream(200'000, 0x33);
  std::string nested = jpeg_stream(300'000);
  // Replaces as many bytes as it inserts, so the outer stream keeps its length. Its start now
  // meets the inner end marker first, which leaves spans of 11,000 and 10,000 bytes, both under
  // the 50,000 that the rows above show to be enough.
  nested.replace(1000, 10'000, jpeg_stream(10'000, 0x44));
  const std::pair<std::string, std::string> cases[] = {
      {"", "No embedded JPEG found"},
      {"\xFF\xD8\xFF", "No embedded JPEG found"},
      {"\xFF\xD8\xFF" + std::string(100'000, 0x55), "No embedded JPEG found"},
      {"\xFF\xD8\xFF\xD9", "Embedded JPEG too small"},
      {pad + jpeg_stream(49'999) + pad, "Embedded JPEG too small"},
      {pad + jpeg_stream(50'000) + pad, "bytes:50000"},
      {small + pad + large + pad, "bytes:200000"},
      {nested, "Embedded JPEG too small"}, // [0, 11000) and [1000, 11000)
  };
  for (const auto &[bytes, expected] : cases) {
    EXPECT_EQ(describe(extract_embedded_jpeg_from(bytes)), expected)
        << "for a file of " << bytes.size() << " bytes";
  }
  // The table compares lengths only; comparing the content also catches a span of the right size
  // cut at the wrong offset.
  auto exact = extract_embedded_jpeg_from(pad + jpeg_stream(50'000) + pad);
  EXPECT_EQ(exact.bytes, jpeg_stream(50'000));
}

TEST(EmbeddedJpeg, NestedStreamsPairWithTheFirstEndMarker) {
  std::string nested = jpeg_stream(300'000);
  nested.replace(1000, 10'000, jpeg_stream(10'000, 0x44));
  EXPECT_EQ(find_largest_embedded_jpeg(nested), (JpegSpan{0, 11'000}));
}

TEST(EmbeddedJpeg, EqualLengthsGoToTheLaterStream) {
  const std::string first = jpeg_stream(70'000, 0x01);
  const std::string second = jpeg_stream(70'000, 0x02);
  // The second stream starts at 70,000 + 3 = 70,003, and the differing fillers show which of the
  // two was extracted.
  const std::string file = first + "gap" + second;
  EXPECT_EQ(find_largest_embedded_jpeg(file), (JpegSpan{70'003, 140'003}));
  EXPECT_EQ(extract_embedded_jpeg_from(file).bytes, second);
}

// Random files over a marker-heavy alphabet: the linear scan matches the literal one.
TEST(EmbeddedJpeg, LinearScanMatchesTheLiteralScan) {
  std::mt19937 random(42);
  const char alphabet[] = {'\xFF', '\xD8', '\xD9', '\x00'};
  for (int round = 0; round < 30'000; ++round) {
    // Sizes run from 0 to 39 bytes in the first 20,000 rounds and up to 399 after that, so empty
    // and very short inputs are covered too. The fixed seed makes a failing round repeatable.
    std::string bytes(round < 20'000 ? random() % 40 : random() % 400, '\0');
    for (char &byte : bytes) {
      byte = alphabet[random() % 4];
    }
    ASSERT_EQ(find_largest_embedded_jpeg(bytes), literal_scan(bytes))
        << "round " << round << " size " << bytes.size();
  }
}

TEST(EmbeddedJpeg, ManyStartMarkersWithoutEndTakeLinearTime) {
  std::string bytes;
  bytes.reserve(50'000'001);
  // Stops at 49,999,998 bytes, about 16.7 million start markers and no D9. A scan that searched to
  // the end from each start would need hundreds of trillions of steps, far beyond the one second
  // allowed.
  while (bytes.size() + 3 <= 50'000'000) {
    bytes += "\xFF\xD8\xFF";
  }
  const auto started = std::chrono::steady_clock::now();
  auto result = extract_embedded_jpeg_from(bytes);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(describe(result), "No embedded JPEG found");
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST(EmbeddedJpeg, FindsTheFullSizePreviewOfARealNef) {
  const fs::path nef = fs::path(VELMORA_FIXTURES_DIR) / "preview-only" / "Nikon_D7100_NEF.NEF";
  if (!fs::exists(nef)) {
    GTEST_SKIP() << "RAW fixtures not found at " << nef;
  }
  auto result = extract_embedded_jpeg_from(file_bytes(nef));
  ASSERT_TRUE(result.bytes) << result.error;
  EXPECT_EQ(result.bytes->size(), 2'287'892u); // JpgFromRaw, 6000x4000
  EXPECT_EQ(result.bytes->substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(result.bytes->substr(result.bytes->size() - 2), "\xFF\xD9");
}

} // namespace
