/*
 * Checks that bytes which are not valid UTF-8 turn into a NUL plus two hex digits and back again,
 * while valid text passes through unchanged. The second test feeds the reverse step lookalike
 * sequences that it must leave alone.
 */
#include "text/path_escape.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string bytes;
  std::string text;
};

TEST(PathEscape, InvalidBytesAreEscapedAndValidTextIsUnchanged) {
  // The s suffix keeps the embedded NULs, at which a plain literal would be cut short when
  // converted to a string.
  const std::vector<EscapeCase> cases = {
      {"/photos/caf\xC3\xA9.jpg", "/photos/caf\xC3\xA9.jpg"},
      {"/photos/caf\xEF\xBF\xBD.jpg", "/photos/caf\xEF\xBF\xBD.jpg"},
      {"/photos/100% 0E9.jpg", "/photos/100% 0E9.jpg"},
      {"/photos/caf\xE9.jpg", "/photos/caf\0E9.jpg"s},
      {"/\xE9\xFF/x\xE2\x82.jpg", "/\0E9\0FF/x\0E2\082.jpg"s},
      {"\xC0\xAF\xED\xA0\x80", "\0C0\0AF\0ED\0A0\080"s},
      {"\xF0\x9F\x93\xB7\x80", "\xF0\x9F\x93\xB7\0"
                               "80"s},
  };
  for (const EscapeCase &c : cases) {
    EXPECT_EQ(escape_path(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(unescape_path(c.text), c.bytes) << c.bytes;
  }
}

TEST(PathEscape, OnlyEscapesOfNonAsciiBytesAreUndone) {
  // The literals are split because "\02" would be read as one octal escape, not a NUL followed by
  // '2'.
  const std::vector<std::string> kept = {
      "a\0"
      "2E\0"
      "2E/b"s, // "..": never produced by the escape
      "a\0"
      "00b"s,
      "a\0"
      "GG"s,
      "a\0"
      "E"s,
      "a\0"s,
      "\0"s,
  };
  for (const std::string &text : kept) {
    EXPECT_EQ(unescape_path(text), text);
  }
  // Lower-case hex digits are accepted too, though the escape writes upper-case ones.
  EXPECT_EQ(unescape_path("caf\0e9.jpg"s), "caf\xE9.jpg");
}

} // namespace
