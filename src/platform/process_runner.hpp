#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ProcessOptions {
  // A run still going after this long is killed (with its process group) and reported as
  // timed out; zero waits for ever.
  std::chrono::milliseconds timeout{0};
  // Added to the child's niceness as soon as it has started, for background work that should
  // give way to the window when both want the processor. Zero leaves it as ours.
  int niceness = 0;
};

struct ProcessOutcome {
  bool started = false;    // the process could be created
  int start_error = 0;     // errno of a failed start
  bool exited = false;     // ended normally (not by a signal, not killed on timeout)
  int exit_code = -1;      // the exit code when `exited`
  bool timed_out = false;  // killed because it ran past the timeout
  std::string stdout_data; // everything written to standard output
  std::string stderr_data; // everything written to standard error

  bool succeeded() const { return started && exited && exit_code == 0; }
};

// Runs `argv[0]` found through PATH (posix_spawnp, no shell) with `argv` as its arguments,
// the process's environment and working folder, standard input from /dev/null, standard
// output and standard error captured (both drained together, so a chatty child never blocks).
// The child gets its own process group; it is always reaped before this returns.
ProcessOutcome run_process(const std::vector<std::string> &argv,
                           const ProcessOptions &options = {});
