#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A pool of worker threads, by default at most one per processor core. A thread is started when
// a task arrives and no started thread is free, up to that many; each task keeps its thread until
// it returns. Queued tasks wait by rank: a lower rank runs first, and among equal ranks the pool's
// order decides. Destroying the pool runs the queued tasks to the end, then joins the threads.
class WorkerPool {
public:
  enum class Order {
    arrival,     // equal ranks run in the order they came
    newest_first // equal ranks run the latest first (the request that matters now)
  };

  explicit WorkerPool(Order order = Order::arrival, std::size_t max_threads = cores());
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;
  ~WorkerPool();

  void run(std::function<void()> task, int rank = 0);

  static std::size_t cores();

private:
  void work();

  const Order order_;
  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Keyed by rank, then by arrival number (negated for newest_first): the first entry runs next.
  std::map<std::pair<int, std::int64_t>, std::function<void()>> tasks_;
  std::int64_t arrivals_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};
