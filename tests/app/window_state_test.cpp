/*
 * Checks that a window's saved size and maximized flag survive the trip to text and back, and that
 * damaged text still gives a usable window. A table feeds raw texts to the parser, then one state
 * is formatted, compared as text and parsed again.
 */
#include "app/window_settings.hpp"
#include "app/window_state.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SavedWindowState, ReadsWhatItWritesAndMendsTheRest) {
  const int w = kMainWindow.width;
  const int h = kMainWindow.height;
  const int min_w = kMainWindow.min_width;
  const int min_h = kMainWindow.min_height;
  const struct {
    const char *text;
    SavedWindow expected;
  } cases[] = {
      {"", {w, h, false}},
      {"[window]\nwidth=1500\nheight=900\nmaximized=true\n", {1500, 900, true}},
      {"[window]\r\n width = 1000 \r\nheight=700\r\nmaximized=false\r\n", {1000, 700, false}},
      // Keys of another group, damaged numbers and sizes out of bounds.
      {"[other]\nwidth=1500\n[window]\nheight=901\n", {w, 901, false}},
      {"[window]\nwidth=12ab\nheight=-5\nmaximized=yes\n", {w, min_h, false}},
      {"[window]\nwidth=10\nheight=99999\n", {min_w, kLargestWindowSide, false}},
      // A number too large for an int cannot be read at all.
      {"[window]\nwidth=99999999999\nheight=700\n", {w, 700, false}},
      {"width=1500\nheight=900\n", {w, h, false}},
      {"\xff\xfe garbage \0 bytes", {w, h, false}},
  };
  // A value that cannot be read keeps its default, while a readable one out of bounds is clamped:
  // 12ab gives the default width, -5 the minimum height.
  for (const auto &each : cases) {
    EXPECT_EQ(parse_saved_window(each.text), each.expected) << each.text;
  }
  const SavedWindow state{1111, 777, true};
  EXPECT_EQ(format_saved_window(state), "[window]\nwidth=1111\nheight=777\nmaximized=true\n");
  EXPECT_EQ(parse_saved_window(format_saved_window(state)), state);
}

} // namespace
