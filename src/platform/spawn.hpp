#pragma once

#include "platform/os_result.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

// Where a child's standard streams go, and whether it leads a process group of its own.
struct SpawnOptions {
  bool stdin_from_dev_null = false; // else it shares ours
  int stdout_fd = -1;               // made the child's standard output; -1 shares ours
  int stderr_fd = -1;               // made the child's standard error; -1 shares ours
  bool own_process_group = false;   // so that its helpers can be signalled with it
};

// Starts `argv[0]`, found through PATH (posix_spawnp, no shell), with `argv` as its arguments
// and our environment and working folder. Whatever the calling thread has set, the child starts
// with every signal at its default disposition, none blocked, and no descriptor open but its
// standard streams. Returns the child's process id (the caller reaps it with wait_for_exit),
// or the errno of a failed start; EINVAL for no arguments or an argument holding a NUL byte.
OsResult<pid_t> spawn_process(const std::vector<std::string> &argv,
                              const SpawnOptions &options = {});

// Waits for the child `pid` to end and returns its wait status (-1 when it cannot be waited
// for).
int wait_for_exit(pid_t pid);
