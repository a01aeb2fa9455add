#include "platform/process_runner.hpp"

#include "platform/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

std::optional<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct FileActions {
  posix_spawn_file_actions_t actions{};
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions &) = delete;
  FileActions &operator=(const FileActions &) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t attr{};
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
  SpawnAttr(const SpawnAttr &) = delete;
  SpawnAttr &operator=(const SpawnAttr &) = delete;
};

// A started child: killed (with its group) and reaped on every way out unless reaped already.
class Child {
public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill_group();
      wait();
    }
  }

  void kill_group() const { ::kill(-pid_, SIGKILL); }
  pid_t pid() const { return pid_; }

  // Waits for the child to end and returns its wait status.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

private:
  pid_t pid_;
};

// Reads whatever is available on `fd` into `out`; returns false at end of stream or error.
bool drain(int fd, std::string &out) {
  std::array<char, 65536> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  if (got > 0) {
    out.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Collects both streams until both close or the deadline passes; returns false on timeout.
bool collect_output(UniqueFd &out_fd, UniqueFd &err_fd, std::optional<Clock::time_point> deadline,
                    ProcessOutcome &outcome) {
  while (out_fd || err_fd) {
    std::array<pollfd, 2> fds{pollfd{out_fd.get(), POLLIN, 0}, pollfd{err_fd.get(), POLLIN, 0}};
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        return false;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0 && errno != EINTR) {
      return true; // cannot watch the pipes any more; the child is still reaped
    }
    if (fds[0].revents != 0 && !drain(out_fd.get(), outcome.stdout_data)) {
      out_fd.reset();
    }
    if (fds[1].revents != 0 && !drain(err_fd.get(), outcome.stderr_data)) {
      err_fd.reset();
    }
  }
  return true;
}

// Waits until the child has ended (without reaping it) or the deadline passes; returns false
// on timeout.
bool wait_until(const Child &child, Clock::time_point deadline) {
  const UniqueFd pid_fd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
  while (true) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child.pid()) {
      return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    if (pid_fd) {
      pollfd fd{pid_fd.get(), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    } else {
      ::usleep(1000); // kernels without pidfd: poll the child's state
    }
  }
}

std::vector<char *> argv_pointers(const std::vector<std::string> &argv) {
  std::vector<char *> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto &arg : argv) {
    pointers.push_back(const_cast<char *>(arg.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

} // namespace

ProcessOutcome run_process(const std::vector<std::string> &argv, const ProcessOptions &options) {
  ProcessOutcome outcome;
  if (argv.empty()) {
    outcome.start_error = EINVAL;
    return outcome;
  }
  auto out_pipe = make_pipe();
  auto err_pipe = make_pipe();
  if (!out_pipe || !err_pipe) {
    outcome.start_error = errno;
    return outcome;
  }

  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out_pipe->write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, err_pipe->write_end.get(), STDERR_FILENO);

  // Own process group (so a timeout kills helpers the program started too), default signal
  // handling and an empty signal mask whatever the calling thread has set.
  SpawnAttr attr;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGCHLD);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setpgroup(&attr.attr, 0);
  posix_spawnattr_setsigdefault(&attr.attr, &defaults);
  posix_spawnattr_setsigmask(&attr.attr, &empty_mask);
  posix_spawnattr_setflags(&attr.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto args = argv_pointers(argv);
  pid_t pid = -1;
  const int spawn_error =
      posix_spawnp(&pid, args[0], &files.actions, &attr.attr, args.data(), environ);
  if (spawn_error != 0) {
    outcome.start_error = spawn_error;
    return outcome;
  }
  outcome.started = true;
  Child child(pid);
  if (options.niceness > 0) {
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(pid), ours + options.niceness);
    }
  }
  out_pipe->write_end.reset();
  err_pipe->write_end.reset();

  std::optional<Clock::time_point> deadline;
  if (options.timeout.count() > 0) {
    deadline = Clock::now() + options.timeout;
  }
  if (!collect_output(out_pipe->read_end, err_pipe->read_end, deadline, outcome)) {
    child.kill_group();
    child.wait();
    outcome.timed_out = true;
    return outcome;
  }
  // Both pipes closed, but the child may hold on without output: the deadline still holds.
  if (deadline && !wait_until(child, *deadline)) {
    child.kill_group();
    child.wait();
    outcome.timed_out = true;
    return outcome;
  }
  const int status = child.wait();
  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}
