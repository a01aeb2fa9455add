#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Runs work(0) .. work(count - 1) at once: work(0) on the calling thread, each other on a
// thread of its own (on the calling thread after the others when no thread can be started).
// False when any of them threw, memory having run out, say; all have finished either way.
template <typename Work> bool run_on_threads(std::size_t count, const Work &work) {
  std::vector<char> finished(count, 0);
  const auto run = [&work, &finished](std::size_t t) noexcept {
    try {
      work(t);
      finished[t] = 1;
    } catch (...) { // NOLINT(bugprone-empty-catch): told apart by `finished`
    }
  };
  {
    std::vector<std::jthread> helpers;
    std::vector<std::size_t> left_over;
    for (std::size_t t = 1; t < count; ++t) {
      try {
        helpers.emplace_back(run, t);
      } catch (...) {
        left_over.push_back(t);
      }
    }
    run(0);
    for (const std::size_t t : left_over) {
      run(t);
    }
  }
  return std::find(finished.begin(), finished.end(), 0) == finished.end();
}
