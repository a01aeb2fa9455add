/*
 * Finds main loop stalls by comparing the time between two runs of a repeating timer with the
 * interval asked for. Each tick also reads the thread's processor time, and a long enough gap
 * appends one line to the log.
 */
#include "shell/main_loop_probe.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr guint kTickMs = 5;

// The processor time this thread has used, in microseconds.
gint64 thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<gint64>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

std::unique_ptr<MainLoopProbe> MainLoopProbe::from_environment() {
  const char *path = std::getenv("VELMORA_MAIN_LOOP_LOG");
  // An empty value counts as unset.
  if (path == nullptr || *path == '\0') {
    return nullptr;
  }
  return std::make_unique<MainLoopProbe>(path);
}

MainLoopProbe::MainLoopProbe(std::string log_path)
    : log_path_(std::move(log_path)), last_tick_us_(g_get_monotonic_time()),
      last_cpu_us_(thread_cpu_us()),
      source_id_(g_timeout_add(kTickMs, &MainLoopProbe::on_tick, this)) {}

MainLoopProbe::~MainLoopProbe() {
  // The timer holds a bare pointer to this object, so it must end first.
  g_source_remove(source_id_);
}

gboolean MainLoopProbe::on_tick(gpointer self) {
  static_cast<MainLoopProbe *>(self)->tick();
  return G_SOURCE_CONTINUE;
}

void MainLoopProbe::tick() {
  const gint64 now_us = g_get_monotonic_time();
  const gint64 cpu_us = thread_cpu_us();
  // Ticks 47 ms apart give a stall of 42, which is logged; 24 ms apart give 19, which is under the
  // limit of 20.
  const gint64 stall_ms = (now_us - last_tick_us_) / 1000 - kTickMs;
  const gint64 busy_ms = (cpu_us - last_cpu_us_) / 1000;
  // Updated before the early return, so that each measurement covers one interval and short delays
  // never add up to a reported stall.
  last_tick_us_ = now_us;
  last_cpu_us_ = cpu_us;
  if (stall_ms < kReportedStall) {
    return;
  }
  // "e": close-on-exec, so that no child process started meanwhile keeps the file.
  const std::unique_ptr<FILE, FileCloser> log(std::fopen(log_path_.c_str(), "ae"));
  if (log) {
    std::fprintf(log.get(), "%lld %lld %lld\n", static_cast<long long>(g_get_real_time() / 1000),
                 static_cast<long long>(stall_ms), static_cast<long long>(busy_ms));
  }
}
