/*
 * Checks UTF-8 repair and Unicode lower-casing against exact bytes. Each repair case runs as its
 * own parameterized test, named by its label, and compares the repaired input with the expected
 * string.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  const char *label;
  std::string input;
  std::string expected;
};

class ToValidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(ToValidUtf8, ReplacesEachMaximalInvalidSequenceOnce) {
  EXPECT_EQ(to_valid_utf8(GetParam().input), GetParam().expected);
}

// U+FFFD, the replacement character, encoded in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// The number of replacements depends on how far a sequence could still have been valid. E2 82 is a
// proper start of a three-byte character, so it yields one; after ED, A0 is already out of range,
// so ED A0 80 yields three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToValidUtf8,
    testing::Values(Utf8Case{"ascii", "IMG_0001.ARW", "IMG_0001.ARW"},
                    Utf8Case{"valid_multibyte", "Caf\xC3\xA9 \xF0\x9F\x93\xB7",
                             "Caf\xC3\xA9 \xF0\x9F\x93\xB7"},
                    Utf8Case{"lone_latin1_byte", "caf\xE9.jpg", "caf" + kFffd + ".jpg"},
                    Utf8Case{"truncated_three_byte", "a\xE2\x82z", "a" + kFffd + "z"},
                    Utf8Case{"truncated_at_end", "a\xF0\x9F\x93", "a" + kFffd},
                    Utf8Case{"overlong", "\xC0\xAF", kFffd + kFffd},
                    Utf8Case{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                    Utf8Case{"above_max", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                    Utf8Case{"stray_continuation", "\x80\x80", kFffd + kFffd},
                    Utf8Case{"embedded_nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.label); });

// Lower-casing can change the byte length: the Kelvin sign shrinks from three bytes to one, while
// U+0130 grows from two to three.
TEST(ToLowerUnicode, LowerCasesAsciiAndBeyond) {
  EXPECT_EQ(to_lower_unicode("IMG_0001.ARW"), "img_0001.arw");
  EXPECT_EQ(to_lower_unicode("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9"); // ÉTÉ -> été
  EXPECT_EQ(to_lower_unicode("\xD0\x9F\xD0\xA0\xD0\x98"), "\xD0\xBF\xD1\x80\xD0\xB8"); // ПРИ
  EXPECT_EQ(to_lower_unicode("\xE2\x84\xAA"), "k"); // KELVIN SIGN
  // Full mapping: U+0130 becomes "i" + COMBINING DOT ABOVE, not a plain "i".
  EXPECT_EQ(to_lower_unicode("T\xC4\xB0"
                             "F"),
            "ti\xCC\x87"
            "f");
}

} // namespace
