#pragma once

#include "commands/files/progress.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The name of the page event that carries an operation's progress (see progress_event_json).
inline constexpr std::string_view kProgressEvent = "velmora-progress";

// The file operations under way that the page named: the optional `operation` argument of
// trash_files, delete_permanent and export_to_folder gives a call a name, and
// cancel_operation asks the call of that name to stop. Safe to use from any thread.
class RunningOperations {
public:
  // Registers `name` and returns the token that tells its call to stop; nothing when an
  // operation of that name is already under way.
  std::optional<std::stop_token> begin(const std::string &name);
  // Forgets `name` (its call has answered); the name may be used again.
  void end(const std::string &name);
  // Asks the operation `name` to stop; false when none of that name is under way.
  bool cancel(std::string_view name);

private:
  std::mutex mutex_;
  std::map<std::string, std::stop_source, std::less<>> running_;
};

// The record of one progress event, as JSON text:
// {"operation": NAME, "done", "total", "bytesDone", "bytesTotal"} (counts of files and bytes).
std::string progress_event_json(std::string_view operation, const OperationProgress &progress);

// Lets through the reports a page needs to show progress without hearing of every file: the
// first, the last (every file done), and the others once `interval` has passed since the last
// one let through. Called from one thread at a time.
class ProgressThrottle {
public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressThrottle(Clock::duration interval) : interval_(interval) {}

  bool admit(const OperationProgress &progress, Clock::time_point now = Clock::now());

private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
};
