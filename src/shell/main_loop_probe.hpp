#pragma once

#include <glib.h>
#include <memory>
#include <string>

// Measures how long the main loop goes without turning: a timer asks to run every few
// milliseconds, and each time it runs later than that by at least kReportedStall, one line
// "<wall-clock ms at the end of the stall> <stall ms> <busy ms>" is appended to a log file,
// where busy is the processor time the main thread used meanwhile (work on the thread, as
// against waiting for a processor on a loaded machine). The end-to-end tests read it to find
// the longest stall while an operation runs. Started only when VELMORA_MAIN_LOOP_LOG names the
// file; a user's window never runs it.
class MainLoopProbe {
public:
  static constexpr gint64 kReportedStall = 20; // ms

  // The probe the environment asks for, or null.
  static std::unique_ptr<MainLoopProbe> from_environment();

  explicit MainLoopProbe(std::string log_path);
  MainLoopProbe(const MainLoopProbe &) = delete;
  MainLoopProbe &operator=(const MainLoopProbe &) = delete;
  ~MainLoopProbe();

private:
  static gboolean on_tick(gpointer self);
  void tick();

  std::string log_path_;
  gint64 last_tick_us_;
  gint64 last_cpu_us_;
  guint source_id_;
};
