#pragma once

#include <string>
#include <string_view>

// The main window's size and maximised state as they were when it was last used, kept between
// runs in $XDG_CONFIG_HOME/velmora/window.ini.
struct SavedWindow {
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const SavedWindow &) const = default;
};

// The largest width or height taken from the file; anything beyond is a damaged file.
inline constexpr int kLargestWindowSide = 16384;

// The state in `text` (the file's content; empty when there is none). A size that is missing or
// unreadable gives the window's default size; one below the window's minimum or above
// kLargestWindowSide is brought within those bounds.
SavedWindow parse_saved_window(std::string_view text);

// The file's content for `state`, in the key-file form (a [window] group of key=value lines).
std::string format_saved_window(const SavedWindow &state);
