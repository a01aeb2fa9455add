#include "platform/process_runner.hpp"

#include "platform/spawn.hpp"
#include "platform/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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
  int wait() { return wait_for_exit(std::exchange(pid_, -1)); }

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

} // namespace

ProcessOutcome run_process(const std::vector<std::string> &argv, const ProcessOptions &options) {
  ProcessOutcome outcome;
  auto out_pipe = make_pipe();
  auto err_pipe = make_pipe();
  if (!out_pipe || !err_pipe) {
    outcome.start_error = errno;
    return outcome;
  }

  // Its own process group, so that a timeout kills the helpers the program started too.
  const auto pid = spawn_process(argv, SpawnOptions{.stdin_from_dev_null = true,
                                                    .stdout_fd = out_pipe->write_end.get(),
                                                    .stderr_fd = err_pipe->write_end.get(),
                                                    .own_process_group = true});
  if (!pid) {
    outcome.start_error = pid.error().number();
    return outcome;
  }
  outcome.started = true;
  Child child(pid.value());
  if (options.niceness > 0) {
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(pid.value()), ours + options.niceness);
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
