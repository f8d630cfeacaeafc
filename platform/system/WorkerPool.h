#pragma once
// The process's default worker pool: a few threads for short work items, such as settling a
// promise. Nothing that blocks for long runs here: web transfers have the HTTP facility's own
// thread, and encoding a picked file a thread of its own.
//
// As .NET's thread pool does, it hands an item to the thread that went idle last: that thread's
// processor is the likeliest to be awake still, and its caches warm. On a virtual machine a
// thread that has slept longest costs several times as much to wake.

#include <asio/any_io_executor.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::system {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Stops the threads, abandoning what is still queued, and joins them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Where to run the next item: the executor of the thread that went idle last, or, with none
  // idle, of the next thread in turn. Work given to it runs on that thread; work it posts in turn
  // (a coroutine's resumption) stays there. Any thread.
  asio::any_io_executor Executor();
  // How many of its threads wait for work now.
  std::size_t IdleThreads();

 private:
  struct Worker;

  void Run(Worker& worker);
  void SetIdle(Worker& worker, bool idle);

  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex mutex_;
  std::vector<Worker*> idle_;  // the one idle last at the back
  std::size_t next_ = 0;
};

// Made on first use; lives until the process ends.
WorkerPool& DefaultWorkerPool();

}  // namespace platform::system
