/*
 * Each scheduled job posts one worker task, but the task picks its job only when it starts, so
 * urgency is judged then. A request's fetch runs on the worker and its answer goes through the
 * main runner. Tasks share ownership of the queue state, so it outlives the scheduler if they do.
 */
#include "previews/scheduler.hpp"

#include "codecs/jpeg_scaling.hpp"

#include <tuple>

PreviewScheduler::PreviewScheduler(Runner on_worker, Runner on_main, Fetch fetch)
    : on_worker_(std::move(on_worker)), on_main_(std::move(on_main)), fetch_(std::move(fetch)),
      state_(std::make_shared<State>()) {}

void PreviewScheduler::request(PreviewRequest request, Done done) {
  const PreviewPriority priority = request.priority;
  schedule(priority, [fetch = fetch_, on_main = on_main_, path = std::move(request.path),
                      kind = request.kind, done = std::move(done)](unsigned threads) mutable {
    PreviewOutcome outcome = fetch(path, kind, threads);
    on_main([done = std::move(done), outcome = std::move(outcome)]() { done(outcome); });
  });
}

void PreviewScheduler::schedule(PreviewPriority priority, Work work) {
  {
    const std::lock_guard lock(state_->mutex);
    // Raised before the job is stamped, so this job matches the new generation while earlier ones
    // fall behind: once a current job is stamped 2, those stamped 1 rank as the rest.
    if (priority == PreviewPriority::current) {
      ++state_->generation;
    }
    state_->jobs.push_back(
        Job{priority, std::move(work), ++state_->sequence, state_->generation, false});
  }
  // Each task runs whichever job is most urgent by the time a worker is free.
  on_worker_([state = state_]() {
    Job job;
    if (!take_next(*state, job)) {
      return;
    }
    job.work(job.awaited ? kAllDecodeCores : 1);
  });
}

bool PreviewScheduler::take_next(State &state, Job &job) {
  const std::lock_guard lock(state.mutex);
  if (state.jobs.empty()) {
    return false;
  }
  // Complementing the sequence makes the newest smallest: of 4 and 5, ~5 is less than ~4, so 5
  // runs first.
  const auto urgency = [&state](const Job &candidate) {
    auto rank = static_cast<int>(candidate.priority);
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
  // Judged under the same lock as the choice, so the generation cannot change in between.
  job.awaited = std::get<0>(urgency(job)) < static_cast<int>(PreviewPriority::rest);
  state.jobs.erase(best);
  return true;
}

std::size_t PreviewScheduler::waiting() const {
  const std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}
