#include "shell/window_state_file.hpp"

#include "platform/gobject_ptr.hpp"

#include <cstdio>
#include <glib.h>
#include <string>

namespace {

std::string state_folder() {
  return std::string(g_get_user_config_dir()) + "/velmora";
}

std::string state_file() {
  return state_folder() + "/window.ini";
}

} // namespace

SavedWindow load_window_state() {
  gchar *contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(state_file().c_str(), &contents, &length, nullptr)) {
    return parse_saved_window({});
  }
  GCharPtr owned(contents);
  return parse_saved_window(std::string_view(contents, length));
}

void save_window_state(const SavedWindow &state) {
  const std::string text = format_saved_window(state);
  GError *raw_error = nullptr;
  const bool saved = g_mkdir_with_parents(state_folder().c_str(), 0700) == 0 &&
                     g_file_set_contents(state_file().c_str(), text.c_str(),
                                         static_cast<gssize>(text.size()), &raw_error);
  const GErrorPtr error(raw_error);
  if (!saved) {
    std::fprintf(stderr, "velmora: could not save the window's size in %s: %s\n",
                 state_file().c_str(), error ? error->message : "cannot make the folder");
  }
}
