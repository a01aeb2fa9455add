#include "platform/opener.hpp"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char **environ;

namespace {

constexpr const char *kProgram = "xdg-open";

class SpawnAttributes {
public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  SpawnAttributes(const SpawnAttributes &) = delete;
  SpawnAttributes &operator=(const SpawnAttributes &) = delete;
  ~SpawnAttributes() {
    if (ok_) {
      posix_spawnattr_destroy(&attr_);
    }
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t *get() { return &attr_; }

private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

class SpawnFileActions {
public:
  SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnFileActions(const SpawnFileActions &) = delete;
  SpawnFileActions &operator=(const SpawnFileActions &) = delete;
  ~SpawnFileActions() {
    if (ok_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t *get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// The child starts with no blocked signals and default dispositions, whatever the
// calling thread had, and keeps only the standard streams open.
bool prepare(SpawnAttributes &attributes, SpawnFileActions &actions) {
  if (!attributes.ok() || !actions.ok()) {
    return false;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  bool ready = posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
               posix_spawnattr_setsigdefault(attributes.get(), &all) == 0 &&
               posix_spawnattr_setflags(attributes.get(), flags) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ready = ready && posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) == 0;
#endif
  return ready;
}

void reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

std::optional<pid_t> XdgOpener::start(const std::string &target) const {
  if (target.find('\0') != std::string::npos) {
    return std::nullopt; // cannot be passed as one argument unchanged
  }
  SpawnAttributes attributes;
  SpawnFileActions actions;
  if (!prepare(attributes, actions)) {
    return std::nullopt;
  }
  std::string program = kProgram;
  std::string argument = target;
  char *argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, kProgram, actions.get(), attributes.get(), argv, environ) != 0) {
    return std::nullopt;
  }
  try {
    std::thread(reap, pid).detach();
  } catch (const std::system_error &) {
    // No thread to wait in the background: wait here rather than leave a zombie.
    reap(pid);
  }
  return pid;
}

Opener &xdg_opener() {
  static XdgOpener opener;
  return opener;
}
