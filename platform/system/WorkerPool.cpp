#include "platform/system/WorkerPool.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <thread>

namespace platform::system {

struct WorkerPool::Worker {
  asio::io_context context{1};  // run by its one thread alone
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  bool idle = false;
  std::thread thread;
};

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    workers_.push_back(std::make_unique<Worker>());
  }
  for (auto& worker : workers_)
    worker->thread = std::thread([this, &worker = *worker] { Run(worker); });
}

WorkerPool::~WorkerPool() {
  for (auto& worker : workers_) worker->context.stop();
  for (auto& worker : workers_) worker->thread.join();
}

asio::any_io_executor WorkerPool::Executor() {
  std::lock_guard lock(mutex_);
  Worker* chosen = nullptr;
  if (!idle_.empty()) {
    chosen = idle_.back();
    idle_.pop_back();
    chosen->idle = false;
  } else {
    chosen = workers_[next_++ % workers_.size()].get();
  }
  return chosen->context.get_executor();
}

std::size_t WorkerPool::IdleThreads() {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void WorkerPool::Run(Worker& worker) {
  while (!worker.context.stopped()) {
    worker.context.poll();
    SetIdle(worker, true);
    worker.context.run_one();  // sleeps until an item comes
    SetIdle(worker, false);
  }
}

void WorkerPool::SetIdle(Worker& worker, bool idle) {
  std::lock_guard lock(mutex_);
  if (worker.idle == idle) return;
  worker.idle = idle;
  if (idle) {
    idle_.push_back(&worker);
  } else {
    idle_.erase(std::find(idle_.begin(), idle_.end(), &worker));
  }
}

WorkerPool& DefaultWorkerPool() {
  // Never destroyed: work may still be queued when the process ends, and joining it then
  // would hold the exit up.
  static auto* pool =
      new WorkerPool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8));
  return *pool;
}

}  // namespace platform::system
