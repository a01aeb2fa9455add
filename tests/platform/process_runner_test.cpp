/*
 * Runs small shell commands and system tools through run_process and checks the outcome it
 * returns: captured output, exit code, start error, timeout and end by signal. Several tests
 * finish with expect_no_child_left, which looks at the whole test process, so a child left behind
 * by one test can also fail a later one.
 */
#include "platform/process_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// waitpid returns 0 while a child still runs and a pid for one that ended unreaped; only with no
// child at all does it fail with ECHILD. Clearing errno first keeps a stale ECHILD from passing
// the check.
void expect_no_child_left() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessRunner, CapturesBothStreamsAndTheExitCode) {
  auto outcome = run_process({"sh", "-c", "printf out; printf err >&2; exit 3"});
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.stdout_data, "out");
  EXPECT_EQ(outcome.stderr_data, "err");
  expect_no_child_left();
}

TEST(ProcessRunner, RunsBackgroundWorkAtALowerPriorityWhenAsked) {
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  // The child reads its own niceness (field 19 of its stat line) once it has settled.
  const std::string script = "sleep 0.3; cut -d' ' -f19 /proc/$$/stat";
  auto plain = run_process({"sh", "-c", script});
  auto lowered = run_process({"sh", "-c", script}, ProcessOptions{.niceness = 5});
  ASSERT_TRUE(plain.succeeded());
  ASSERT_TRUE(lowered.succeeded());
  EXPECT_EQ(std::stoi(plain.stdout_data), ours);
  // Niceness is added to the parent's and stops at 19: a parent at 0 gives 5, one at 16 gives 19
  // rather than 21.
  EXPECT_EQ(std::stoi(lowered.stdout_data), std::min(ours + 5, 19));
  expect_no_child_left();
}

TEST(ProcessRunner, ArgumentsAreNotParsedByAShell) {
  // printf repeats its format for each remaining argument, so a bar closes every argument exactly
  // as it was received.
  auto outcome = run_process({"printf", "%s|", "a b", "$HOME", "; echo no"});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.stdout_data, "a b|$HOME|; echo no|");
}

TEST(ProcessRunner, DrainsLargeOutputOnBothStreamsWithoutBlocking) {
  auto outcome = run_process(
      {"sh", "-c", "head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero; echo done >&2"},
      ProcessOptions{30s});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.stdout_data.size(), 5'000'000u);
  // The 3,000,000 zero bytes plus "done" and its newline. Both amounts far exceed a pipe's buffer,
  // so reading one stream to its end before the other would leave the child stuck writing.
  EXPECT_EQ(outcome.stderr_data.size(), 3'000'005u);
}

TEST(ProcessRunner, StandardInputIsEmpty) {
  auto outcome = run_process({"cat"}, ProcessOptions{10s});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.stdout_data, "");
}

TEST(ProcessRunner, AMissingProgramIsNotStarted) {
  auto outcome = run_process({"velmora-no-such-program-4711"});
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.start_error, ENOENT);
  EXPECT_FALSE(outcome.succeeded());
}

TEST(ProcessRunner, KillsAHungRunAndItsHelpersAfterTheTimeout) {
  const auto started = std::chrono::steady_clock::now();
  // The shell's own child keeps the output pipe open: the whole group must go.
  auto outcome =
      run_process({"sh", "-c", "echo partial; sleep 30; echo late"}, ProcessOptions{300ms});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_FALSE(outcome.exited);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_LT(elapsed, 5s);
  expect_no_child_left();
}

TEST(ProcessRunner, TimeoutAlsoHoldsForAChildThatClosedItsOutput) {
  // Both pipes reach their end at once while the sleep goes on, so end of output must not be taken
  // for the end of the process.
  auto outcome = run_process({"sh", "-c", "exec >/dev/null 2>&1; sleep 30"}, ProcessOptions{300ms});
  EXPECT_TRUE(outcome.timed_out);
  expect_no_child_left();
}

TEST(ProcessRunner, AProgramEndedBySignalDidNotExit) {
  auto outcome = run_process({"sh", "-c", "kill -9 $$"});
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.exited);
  EXPECT_FALSE(outcome.timed_out);
}

} // namespace
