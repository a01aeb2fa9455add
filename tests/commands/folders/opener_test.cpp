/*
 * Checks how a path or link is handed to xdg-open by running a shell script in its place. The
 * fixture puts the script on PATH, and the two sides talk through files: the test creates "go" to
 * release the script, and the script answers with "log", which received() parses. Because the
 * script waits, a test can tell whether the opener returned before the program finished.
 */
#include "../../test_folder.hpp"
#include "commands/folders/paths.hpp"
#include "platform/opener.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Puts a stand-in `xdg-open` first on PATH. It waits until the test lets it go, then writes
// its argument count and its NUL-separated arguments to a log file.
class FakeXdgOpen : public testing::Test {
protected:
  void SetUp() override {
    if (const char *old = std::getenv("PATH")) {
      old_path_ = old;
    }
    // The script stops waiting after 200 rounds of 0.05 s, about 10 s, so a failed test leaves no
    // process behind for long. It writes to a .part file and renames it, so received() cannot see
    // a half-written log.
    const std::string script =
        "#!/bin/sh\n"
        "i=0\n"
        "while [ ! -e \"$VELMORA_TEST_GO\" ] && [ $i -lt 200 ]; do\n"
        "  sleep 0.05; i=$((i+1))\n"
        "done\n"
        "{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > \"$VELMORA_TEST_LOG.part\"\n"
        "mv \"$VELMORA_TEST_LOG.part\" \"$VELMORA_TEST_LOG\"\n";
    write_file(bin_ / "xdg-open", script);
    chmod((bin_ / "xdg-open").c_str(), 0755);
    setenv("PATH", (bin_.path() + ":" + old_path_.value_or("/usr/bin:/bin")).c_str(), 1);
    setenv("VELMORA_TEST_GO", (work_ / "go").c_str(), 1);
    setenv("VELMORA_TEST_LOG", (work_ / "log").c_str(), 1);
  }
  void TearDown() override {
    if (old_path_) {
      setenv("PATH", old_path_->c_str(), 1);
    }
    unsetenv("VELMORA_TEST_GO");
    unsetenv("VELMORA_TEST_LOG");
  }

  void let_go() { write_file(work_ / "go", ""); }

  // The arguments the stand-in received, once it has written them.
  std::optional<std::vector<std::string>> received() {
    for (int i = 0; i < 200 && !exists_no_follow(work_ / "log"); ++i) {
      std::this_thread::sleep_for(25ms);
    }
    if (!exists_no_follow(work_ / "log")) {
      return std::nullopt;
    }
    // The log for one argument "/tmp" is "1", a newline, "/tmp" and a NUL. Only the first newline
    // is a separator, so arguments may contain newlines themselves.
    const std::string log = read_file(work_ / "log");
    const std::size_t newline = log.find('\n');
    std::vector<std::string> args;
    std::size_t pos = newline + 1;
    while (pos < log.size()) {
      const std::size_t end = log.find('\0', pos);
      args.push_back(log.substr(pos, end - pos));
      pos = end + 1;
    }
    // With no arguments printf still writes one NUL, which would read as one empty argument; the
    // separate count reveals that.
    EXPECT_EQ(log.substr(0, newline), std::to_string(args.size()));
    // Removing the log makes the next call wait for the next run instead of reading old arguments.
    std::filesystem::remove(work_ / "log");
    return args;
  }

  // A finished child keeps its /proc entry until its parent waits for it, so the entry's
  // disappearance within about 5 s shows it was reaped.
  static bool reaped(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 200 && exists_no_follow(proc); ++i) {
      std::this_thread::sleep_for(25ms);
    }
    return !exists_no_follow(proc);
  }

  TestFolder bin_;
  TestFolder work_;
  std::optional<std::string> old_path_;
};

TEST_F(FakeXdgOpen, PassesOneArgumentUnchangedWithoutWaitingAndReaps) {
  const std::string target = "/tmp/a folder/\"quoted\" $(touch x) `y` \\ new\nline caf\xE9";
  XdgOpener opener;

  const auto started = std::chrono::steady_clock::now();
  const std::optional<pid_t> pid = opener.start(target);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(pid.has_value());
  EXPECT_LT(elapsed, 2s) << "the opener must not wait for the program";
  // The script has not been released yet, so a log here would mean it did not wait.
  EXPECT_FALSE(exists_no_follow(work_ / "log"));

  let_go();
  EXPECT_EQ(received(), std::vector<std::string>{target});
  EXPECT_TRUE(reaped(*pid)) << "the finished child must not stay a zombie";
  // The target contains $(touch x), so a file named x would appear if a shell had interpreted the
  // text.
  EXPECT_FALSE(exists_no_follow("x"));
}

TEST_F(FakeXdgOpen, CommandsHandTheirTextToTheOpener) {
  // Released in advance, so the script runs straight through for both commands.
  let_go();
  open_path("/no/such/path with space");
  EXPECT_EQ(received(), std::vector<std::string>{"/no/such/path with space"});
  open_external("https://example.com/?a=1&b=2;echo hi");
  EXPECT_EQ(received(), std::vector<std::string>{"https://example.com/?a=1&b=2;echo hi"});
}

// PATH names only an empty folder, so no xdg-open can be found. start reports this with an empty
// result, and open_path has to return normally.
TEST(XdgOpener, MissingProgramIsIgnored) {
  const char *old = std::getenv("PATH");
  const std::string saved = old != nullptr ? old : "";
  TestFolder empty;
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_EQ(XdgOpener().start("/tmp"), std::nullopt);
  open_path("/tmp");
  setenv("PATH", saved.c_str(), 1);
}

} // namespace
