/*
 * Checks a worker pool from the outside, by what its tasks record and by the number of threads in
 * the process. Tasks write into locals of the test, which are checked for results only once the
 * pool is destroyed, as that runs whatever is still queued.
 */
#include "bridge/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryTaskOnAtMostOneThreadPerCoreAndFinishesTheQueueWhenDestroyed) {
  constexpr int kTasks = 64;
  std::atomic<int> done{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::mutex ids_mutex;
  std::set<std::thread::id> threads;
  {
    WorkerPool pool;
    for (int i = 0; i < kTasks; ++i) {
      pool.run([&] {
        const int now = ++running;
        int seen = most_running.load();
        // Raises the peak without a lock. A failed exchange reloads seen: with now 3 and seen 2,
        // if another task stores 4 first, seen becomes 4 and the loop ends.
        while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
        }
        {
          const std::lock_guard lock(ids_mutex);
          threads.insert(std::this_thread::get_id());
        }
        // Keeps tasks overlapping long enough for surplus threads to show in the peak.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        ++done;
      });
    }
  } // the queue is run to the end before the pool goes away
  // hardware_concurrency() may return 0 when the count is unknown.
  const auto cores = std::max(1U, std::thread::hardware_concurrency());
  EXPECT_EQ(done.load(), kTasks);
  EXPECT_LE(static_cast<unsigned>(most_running.load()), cores);
  EXPECT_LE(threads.size(), cores);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0U) << "tasks run off the caller's thread";
}

TEST(WorkerPool, StartsNoThreadBeforeTheFirstTask) {
  const auto threads_now = [] {
    // Linux lists one entry here per thread of the process.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
  };
  const auto before = threads_now();
  std::optional<WorkerPool> pool(std::in_place);
  EXPECT_EQ(threads_now(), before);
  std::atomic<bool> ran{false};
  pool->run([&ran] { ran = true; });
  EXPECT_EQ(threads_now(), before + 1);
  pool.reset();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(threads_now(), before);
}

TEST(WorkerPool, RunsQueuedTasksByRankThenInItsOrder) {
  for (const auto order : {WorkerPool::Order::arrival, WorkerPool::Order::newest_first}) {
    std::vector<int> ran;
    {
      WorkerPool pool(order, 1);
      std::latch started(1);
      std::latch release(1);
      pool.run([&] {
        started.count_down();
        release.wait();
      });
      // The only worker is now held in the first task, so all six tasks queue up before any can
      // run.
      started.wait();
      const std::pair<int, int> tasks[] = {{1, 2}, {2, 0}, {3, 1}, {4, 0}, {5, 2}, {6, 1}};
      for (const auto &[id, rank] : tasks) {
        // Copies id, since the task runs after this loop step has ended.
        pool.run([&ran, id = id] { ran.push_back(id); }, rank);
      }
      release.count_down();
    }
    // Lower ranks go first: rank 0 holds tasks 2 and 4, run as 2, 4 by arrival and 4, 2 by newest
    // first.
    const std::vector<int> expected = order == WorkerPool::Order::arrival
                                          ? std::vector<int>{2, 4, 3, 6, 1, 5}
                                          : std::vector<int>{4, 2, 6, 3, 5, 1};
    EXPECT_EQ(ran, expected);
  }
}

} // namespace
