#include "bridge/worker_pool.hpp"

#include <thread>

namespace {

void run_task(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()> *>(data));
  (*task)();
}

} // namespace

void WorkerPool::PoolDeleter::operator()(GThreadPool *pool) const {
  // Finish the queued tasks before the pool goes away.
  g_thread_pool_free(pool, FALSE, TRUE);
}

WorkerPool::WorkerPool() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  pool_.reset(g_thread_pool_new(run_task, nullptr, static_cast<gint>(cores), FALSE, nullptr));
}

void WorkerPool::run(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_thread_pool_push(pool_.get(), owned.release(), nullptr);
}
