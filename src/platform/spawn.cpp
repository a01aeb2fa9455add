/*
 * Starts programs through posix_spawnp and waits for them to end. spawn_process checks the
 * arguments, then fills an attribute object and a list of file actions; both must be complete
 * before the spawn and are released on return. A pid it returns stays a zombie after exit until
 * someone reaps it, which wait_for_exit does.
 */
#include "platform/spawn.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Owns one posix_spawn setting object, set up by `Init` and released by `Destroy`.
template <typename T, int (*Init)(T *), int (*Destroy)(T *)> class SpawnSetting {
public:
  SpawnSetting() : ok_(Init(&value_) == 0) {}
  SpawnSetting(const SpawnSetting &) = delete;
  SpawnSetting &operator=(const SpawnSetting &) = delete;
  ~SpawnSetting() {
    if (ok_) {
      Destroy(&value_);
    }
  }
  bool ok() const { return ok_; }
  T *get() { return &value_; }

private:
  T value_{};
  // Must stay declared after value_: members initialise in declaration order, and value_{} would
  // otherwise wipe what Init had set up.
  bool ok_;
};

using SpawnAttributes =
    SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;
using SpawnFileActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                      posix_spawn_file_actions_destroy>;

// Default dispositions for every signal, an empty mask, and a process group when asked for.
bool prepare_attributes(SpawnAttributes &attributes, const SpawnOptions &options) {
  if (!attributes.ok()) {
    return false;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked mask and ignored signals survive exec, so without these flags the child would
  // inherit ours.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  // Group 0 makes the child leader of a group numbered like its pid; it counts only when the flag
  // above is set.
  return posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
         posix_spawnattr_setsigdefault(attributes.get(), &all) == 0 &&
         posix_spawnattr_setpgroup(attributes.get(), 0) == 0 &&
         posix_spawnattr_setflags(attributes.get(), flags) == 0;
}

// The standard streams as asked for; every other descriptor closed.
bool prepare_streams(SpawnFileActions &actions, const SpawnOptions &options) {
  if (!actions.ok()) {
    return false;
  }
  bool ready = true;
  if (options.stdin_from_dev_null) {
    ready = ready && posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                      O_RDONLY, 0) == 0;
  }
  if (options.stdout_fd >= 0) {
    ready = ready &&
            posix_spawn_file_actions_adddup2(actions.get(), options.stdout_fd, STDOUT_FILENO) == 0;
  }
  if (options.stderr_fd >= 0) {
    ready = ready &&
            posix_spawn_file_actions_adddup2(actions.get(), options.stderr_fd, STDERR_FILENO) == 0;
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Actions run in the order they were added, so this comes last: any earlier, it would close the
  // caller's descriptors before they are duplicated onto 1 and 2.
  ready = ready && posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) == 0;
#endif
  return ready;
}

// The child receives C strings, which end at the first NUL: "a\0b" would arrive as "a".
bool holds_nul(const std::string &text) {
  return text.find('\0') != std::string::npos;
}

} // namespace

OsResult<pid_t> spawn_process(const std::vector<std::string> &argv, const SpawnOptions &options) {
  if (argv.empty() || std::any_of(argv.begin(), argv.end(), holds_nul)) {
    return OsError::from_errno(EINVAL); // cannot be passed on unchanged
  }
  SpawnAttributes attributes;
  SpawnFileActions actions;
  if (!prepare_attributes(attributes, options) || !prepare_streams(actions, options)) {
    return OsError::from_errno(ENOMEM);
  }
  // The spawn call wants mutable char pointers, hence the copy; it must not be resized once
  // pointers into it are taken.
  std::vector<std::string> arguments = argv;
  std::vector<char *> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string &argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // The error is the return value, not errno.
  const int error =
      posix_spawnp(&pid, pointers[0], actions.get(), attributes.get(), pointers.data(), environ);
  if (error != 0) {
    return OsError::from_errno(error);
  }
  return pid;
}

// Returns the raw wait status, to be decoded with WIFEXITED and the like, or -1 when waitpid fails
// for a reason other than an interrupting signal.
int wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return status;
}
