#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Hands a path or an address to the desktop's default handler.
class Opener {
public:
  virtual ~Opener() = default;
  // Starts the handler for `target` and returns at once; failures are not reported.
  virtual void open(const std::string &target) = 0;
};

// Runs `xdg-open target` (found on the executable search path, `target` as its single
// argument, no shell) with the application's standard streams. The child is not waited for
// here; a detached reaper collects its exit status so that no zombie is left behind.
class XdgOpener final : public Opener {
public:
  void open(const std::string &target) override { start(target); }
  // As open(), returning the child's process id when it could be started.
  std::optional<pid_t> start(const std::string &target) const;
};

// The opener used by the commands.
Opener &xdg_opener();
