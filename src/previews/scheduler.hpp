#pragma once

#include "previews/kinds.hpp"
#include "previews/service.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one queue of preview work: the preview:// requests and the bridge's decode commands run
// on worker threads in order of urgency. The most urgent waiting work runs first: the current
// photo, then the next one, then the rest; among equals the newest first. Work for the current
// or the next photo counts as the rest once newer work for a current photo has come (the user
// has moved past it), so work for the photo on screen never waits behind it. Only the current
// and the next photo may decode on every core; the rest keep to one, leaving the others to the
// window.
class PreviewScheduler {
public:
  using Task = std::function<void()>;
  using Runner = std::function<void(Task)>;
  // Runs on a worker; `threads` is the cores one picture's decoding may use (kAllDecodeCores
  // or 1).
  using Work = std::function<void(unsigned threads)>;
  using Fetch =
      std::function<PreviewOutcome(const std::string &path, PreviewKind kind, unsigned threads)>;
  using Done = std::function<void(const PreviewOutcome &)>;

  // `on_worker` runs a task on a worker thread; `on_main` (callable from any thread) runs a
  // task on the main loop; `fetch` makes or finds the preview (PreviewService::get).
  PreviewScheduler(Runner on_worker, Runner on_main, Fetch fetch);

  // A preview request, called on the main loop; `done` runs there with the answer.
  void request(PreviewRequest request, Done done);

  // Any other work on previews (a decode command), queued with the requests: `work` runs on a
  // worker once it is the most urgent, told how many cores it may decode on.
  void schedule(PreviewPriority priority, Work work);

  // Work waiting for a worker.
  std::size_t waiting() const;

private:
  struct Job {
    PreviewPriority priority = PreviewPriority::rest;
    Work work;
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0; // current-photo work seen when it came
    bool awaited = false;         // for the current or the next photo when it was taken
  };
  struct State {
    mutable std::mutex mutex;
    std::vector<Job> jobs;
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
  };
  // Takes the most urgent waiting job; false when none is left.
  static bool take_next(State &state, Job &job);

  Runner on_worker_;
  Runner on_main_;
  Fetch fetch_;
  std::shared_ptr<State> state_;
};
