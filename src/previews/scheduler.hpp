#pragma once

#include "previews/kinds.hpp"
#include "previews/service.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs preview requests on worker threads in order of urgency and hands each answer back on the
// main loop. The most urgent waiting request runs first: the current photo, then the next one,
// then the rest; among equals the newest first. A request for the current or the next photo
// counts as the rest once a newer request for a current photo has come (the user has moved
// past it), so work for the photo on screen never waits behind it. Only the current and the
// next photo may decode on every core; the rest keep to one, leaving the others to the window.
class PreviewScheduler {
public:
  using Task = std::function<void()>;
  using Runner = std::function<void(Task)>;
  // `threads`: the cores one picture's decoding may use (kAllDecodeCores or 1).
  using Fetch =
      std::function<PreviewOutcome(const std::string &path, PreviewKind kind, unsigned threads)>;
  using Done = std::function<void(const PreviewOutcome &)>;

  // `on_worker` runs a task on a worker thread; `on_main` (callable from any thread) runs a
  // task on the main loop; `fetch` makes or finds the preview (PreviewService::get).
  PreviewScheduler(Runner on_worker, Runner on_main, Fetch fetch);

  // Called on the main loop; `done` runs there with the answer.
  void request(PreviewRequest request, Done done);

  // Requests waiting for a worker.
  std::size_t waiting() const;

private:
  struct Job {
    PreviewRequest request;
    Done done;
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0; // current-photo requests seen when it came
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
