/*
 * Converts the saved window state to and from its key-file text. Parsing walks the text line by
 * line, ignores what it does not know, and settles defaults and bounds only at the end, so damaged
 * text still yields a usable size.
 */
#include "app/window_state.hpp"

#include "app/window_settings.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

std::string_view trimmed(std::string_view text) {
  // The carriage return is included so that lines ending in CRLF compare equal to the expected
  // keys and values.
  constexpr std::string_view kBlank = " \t\r";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "800px", an empty value and a number too large for int all
  // give nullopt.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

} // namespace

SavedWindow parse_saved_window(std::string_view text) {
  std::optional<int> width;
  std::optional<int> height;
  bool maximized = false;
  bool in_window_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Any other group header switches reading off until the next [window] line.
      in_window_group = line == "[window]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_window_group || equals == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "width") {
      // A repeated key replaces the earlier one, even when its value is unreadable.
      width = whole_number(value);
    } else if (key == "height") {
      height = whole_number(value);
    } else if (key == "maximized") {
      maximized = value == "true";
    }
  }
  SavedWindow state;
  // For the width, "abc" gives 1280, 500 gives 900 and 99999 gives 16384.
  state.width =
      std::clamp(width.value_or(kMainWindow.width), kMainWindow.min_width, kLargestWindowSide);
  state.height =
      std::clamp(height.value_or(kMainWindow.height), kMainWindow.min_height, kLargestWindowSide);
  state.maximized = maximized;
  return state;
}

std::string format_saved_window(const SavedWindow &state) {
  return "[window]\nwidth=" + std::to_string(state.width) +
         "\nheight=" + std::to_string(state.height) +
         "\nmaximized=" + (state.maximized ? "true" : "false") + "\n";
}
