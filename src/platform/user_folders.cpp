#include "platform/user_folders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool is_absolute(const char *value) {
  return value != nullptr && value[0] == '/';
}

// $HOME, or when it is not an absolute path the home folder of the user's account record (as
// GLib does), so that a session started without HOME still finds its folders.
const char *home_folder() {
  const char *home = std::getenv("HOME");
  if (is_absolute(home)) {
    return home;
  }
  const passwd *account = getpwuid(getuid());
  return account != nullptr ? account->pw_dir : nullptr;
}

std::optional<fs::path> folder_from_environment(const char *xdg_variable,
                                                std::string_view under_home) {
  return xdg_folder(std::getenv(xdg_variable), home_folder(), under_home);
}

} // namespace

std::optional<fs::path> xdg_folder(const char *xdg_value, const char *home_value,
                                   std::string_view under_home) {
  if (is_absolute(xdg_value)) {
    return fs::path(xdg_value);
  }
  if (is_absolute(home_value)) {
    return fs::path(home_value) / under_home;
  }
  return std::nullopt;
}

std::optional<fs::path> user_state_folder() {
  return folder_from_environment("XDG_STATE_HOME", ".local/state");
}

std::optional<fs::path> user_cache_folder() {
  return folder_from_environment("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> user_config_folder() {
  return folder_from_environment("XDG_CONFIG_HOME", ".config");
}
