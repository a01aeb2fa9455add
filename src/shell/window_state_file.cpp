/*
 * Keeps the window's state in a small text file between runs, leaving the text's format to
 * parse_saved_window and format_saved_window. Both directions find the file through the same
 * folder lookup and keep nothing in memory between calls.
 */
#include "shell/window_state_file.hpp"

#include "platform/gobject_ptr.hpp"
#include "platform/user_folders.hpp"

#include <cstdio>
#include <glib.h>
#include <optional>
#include <string>

namespace {

// $XDG_CONFIG_HOME/velmora (by default ~/.config/velmora); none without a home.
std::optional<std::string> state_folder() {
  const auto config = user_config_folder();
  return config ? std::optional((*config / "velmora").string()) : std::nullopt;
}

} // namespace

SavedWindow load_window_state() {
  const auto folder = state_folder();
  gchar *contents = nullptr;
  gsize length = 0;
  // Without a folder the read is skipped. That and a failed read, as on a first start, give what
  // parsing an empty text gives.
  if (!folder ||
      !g_file_get_contents((*folder + "/window.ini").c_str(), &contents, &length, nullptr)) {
    return parse_saved_window({});
  }
  // Frees the contents on return, after the parser has read them through the view.
  GCharPtr owned(contents);
  return parse_saved_window(std::string_view(contents, length));
}

void save_window_state(const SavedWindow &state) {
  const auto folder = state_folder();
  if (!folder) {
    std::fprintf(stderr, "velmora: could not save the window's size: HOME is not set\n");
    return;
  }
  const std::string file = *folder + "/window.ini";
  const std::string text = format_saved_window(state);
  GError *raw_error = nullptr;
  // If the folder cannot be made, the write is skipped and raw_error stays null, which selects the
  // message below.
  const bool saved =
      g_mkdir_with_parents(folder->c_str(), 0700) == 0 &&
      g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &raw_error);
  const GErrorPtr error(raw_error);
  if (!saved) {
    std::fprintf(stderr, "velmora: could not save the window's size in %s: %s\n", file.c_str(),
                 error ? error->message : "cannot make the folder");
  }
}
