#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A pool of at most one worker thread per processor core. A thread is started when a task
// arrives and no started thread is free, up to that many; each task keeps its thread until it
// returns. Destroying the pool runs the queued tasks to the end, then joins the threads.
class WorkerPool {
public:
  WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;
  ~WorkerPool();

  void run(std::function<void()> task);

private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};
