#include "platform/opener.hpp"

#include "platform/spawn.hpp"

#include <system_error>
#include <thread>

std::optional<pid_t> XdgOpener::start(const std::string &target) const {
  const auto pid = spawn_process({"xdg-open", target});
  if (!pid) {
    return std::nullopt;
  }
  const pid_t child = pid.value();
  try {
    std::thread([child] { wait_for_exit(child); }).detach();
  } catch (const std::system_error &) {
    // No thread to wait in the background: wait here rather than leave a zombie.
    wait_for_exit(child);
  }
  return child;
}

Opener &xdg_opener() {
  static XdgOpener opener;
  return opener;
}
