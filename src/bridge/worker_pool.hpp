#pragma once

#include <functional>
#include <glib.h>
#include <memory>

// A pool of one worker thread per processor core, each task keeping its thread until
// it returns. Threads are started on demand by GLib's thread pool.
class WorkerPool {
public:
  WorkerPool();
  void run(std::function<void()> task);

private:
  struct PoolDeleter {
    void operator()(GThreadPool *pool) const;
  };
  std::unique_ptr<GThreadPool, PoolDeleter> pool_;
};
