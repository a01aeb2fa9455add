/*
 * Pins down the Base64 encoder and decoder: known vectors, round trips and the exact message for
 * malformed text. The decoder returns a variant, holding either the bytes or a Base64Error, and
 * two helpers unwrap the side that a test expects. The encoder's output is fed back to the decoder
 * in the round-trip tests.
 */
#include "text/base64.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The wrong alternative records a failure and yields an empty string, so the test goes on instead
// of std::get throwing.
std::string decode_ok(std::string_view text) {
  auto decoded = base64_decode(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << "for " << text;
  return std::holds_alternative<std::string>(decoded) ? std::get<std::string>(decoded) : "";
}

std::string decode_error(std::string_view text) {
  auto decoded = base64_decode(text);
  EXPECT_TRUE(std::holds_alternative<Base64Error>(decoded)) << "for " << text;
  return std::holds_alternative<Base64Error>(decoded) ? std::get<Base64Error>(decoded).text() : "";
}

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto &[bytes, text] : vectors) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(decode_ok(text), bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength) {
  std::string all;
  for (int value = 0; value < 256; ++value) {
    all.push_back(static_cast<char>(value));
  }
  // Lengths 250, 251 and 252 leave 1, 2 and 0 bytes after the last full group of three; only
  // length 256 takes in byte 255.
  for (std::size_t length = 250; length <= 256; ++length) {
    const std::string bytes = all.substr(0, length);
    EXPECT_EQ(decode_ok(base64_encode(bytes)), bytes);
  }
  // Bits 111110 111111 1111 give 62 '+', 63 '/' and, padded with two zero bits, 60 '8'.
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, ReportsEachKindOfFault) {
  // Symbols are reported by decimal code and zero-based offset. A bad symbol wins over a bad
  // length, as in "Zm9v!" with its five characters. In "Zh==", 'h' is 33, or 100001: one byte uses
  // only its top two bits, and the four left over must be zero.
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v!", "Invalid symbol 33, offset 4."},
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."}, // URL-safe alphabet is not accepted
      {"Zg==Zg==", "Invalid symbol 61, offset 2."}, // padding in the middle
      {"Z", "Invalid input length."},
      {"Zm9vY", "Invalid input length."},
      {"Zm9vY===", "Invalid input length."},
      {"Zg", "Invalid padding."}, // padding is required
      {"Zm8", "Invalid padding."},
      {"Zg=", "Invalid padding."},
      {"Zg===", "Invalid padding."},
      {"Zm8==", "Invalid padding."},
      {"Zm9v=", "Invalid padding."},
      {"====", "Invalid padding."},
      {"Zh==", "Invalid last symbol 104, offset 1."}, // stray bits after the last byte
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto &[text, message] : cases) {
    EXPECT_EQ(decode_error(text), message) << "for " << text;
  }
}

TEST(Base64, RandomBytesRoundTrip) {
  // The fixed seed repeats the same inputs on each run; lengths range from 0 to 999.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 1000, '\0');
    for (char &byte : bytes) {
      byte = static_cast<char>(random());
    }
    ASSERT_EQ(decode_ok(base64_encode(bytes)), bytes);
  }
}

} // namespace
