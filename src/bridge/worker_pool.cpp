#include "bridge/worker_pool.hpp"

#include <algorithm>

WorkerPool::WorkerPool(Order order, std::size_t max_threads)
    : order_(order), max_threads_(std::max<std::size_t>(1, max_threads)) {}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear(); // joins each thread once the queue is empty
}

std::size_t WorkerPool::cores() {
  return std::max(1U, std::thread::hardware_concurrency());
}

void WorkerPool::run(std::function<void()> task, int rank) {
  const std::lock_guard lock(mutex_);
  ++arrivals_;
  const std::int64_t place = order_ == Order::arrival ? arrivals_ : -arrivals_;
  tasks_.emplace(std::pair{rank, place}, std::move(task));
  if (idle_ < tasks_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) {
      return; // stopping, and nothing is left to do
    }
    auto next = tasks_.begin();
    std::function<void()> task = std::move(next->second);
    tasks_.erase(next);
    lock.unlock();
    task();
    task = nullptr; // what the task holds (its arguments) goes before the thread waits again
    lock.lock();
  }
}
