/*
 * Queues preview requests in one shared list and runs them by urgency instead of arrival. Each
 * request adds one job and posts one worker task; that task takes whichever job ranks first at
 * that moment, fetches it outside the lock and posts the answer through the main runner. The mutex
 * guards the job list, the sequence and the generation.
 */
#include "app/preview_scheduler.hpp"

#include "codecs/jpeg_scaling.hpp"

#include <tuple>

PreviewScheduler::PreviewScheduler(Runner on_worker, Runner on_main, Fetch fetch)
    : on_worker_(std::move(on_worker)), on_main_(std::move(on_main)), fetch_(std::move(fetch)),
      state_(std::make_shared<State>()) {}

void PreviewScheduler::request(PreviewRequest request, Done done) {
  {
    const std::lock_guard lock(state_->mutex);
    if (request.priority == PreviewPriority::current) {
      // Counted up before the job is stored, so this job carries the new generation, while
      // `current` and `next` jobs queued under the old one now rank as `rest`.
      ++state_->generation;
    }
    state_->jobs.push_back(
        Job{std::move(request), std::move(done), ++state_->sequence, state_->generation});
  }
  // Each task runs whichever job is most urgent by the time a worker is free.
  on_worker_([state = state_, fetch = fetch_, on_main = on_main_]() {
    Job job;
    if (!take_next(*state, job)) {
      return;
    }
    // An awaited job may decode on many cores; one that ranks as `rest` gets a single thread.
    const unsigned threads = job.awaited ? kAllDecodeCores : 1;
    PreviewOutcome outcome = fetch(job.request.path, job.request.kind, threads);
    on_main([done = std::move(job.done), outcome = std::move(outcome)]() { done(outcome); });
  });
}

bool PreviewScheduler::take_next(State &state, Job &job) {
  const std::lock_guard lock(state.mutex);
  if (state.jobs.empty()) {
    return false;
  }
  // Inverting the sequence makes a later job compare lower: at equal rank, sequence 7 is taken
  // before 6.
  const auto urgency = [&state](const Job &candidate) {
    auto rank = static_cast<int>(candidate.request.priority);
    if (rank < static_cast<int>(PreviewPriority::rest) &&
        candidate.generation != state.generation) {
      rank = static_cast<int>(PreviewPriority::rest); // moved past
    }
    // Lower runs first; the newest among equals.
    return std::tuple(rank, ~candidate.sequence);
  };
  auto best = state.jobs.begin();
  for (auto it = std::next(best); it != state.jobs.end(); ++it) {
    if (urgency(*it) < urgency(*best)) {
      best = it;
    }
  }
  job = std::move(*best);
  // Asked of `job`, since `*best` has been moved from, and under the lock, since urgency() reads
  // the generation.
  job.awaited = std::get<0>(urgency(job)) < static_cast<int>(PreviewPriority::rest);
  state.jobs.erase(best);
  return true;
}

std::size_t PreviewScheduler::waiting() const {
  const std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}
