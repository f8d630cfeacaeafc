#include "platform/system/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace platform::system {

asio::thread_pool& DefaultWorkerPool() {
  // Never destroyed: work may still be queued when the process ends, and joining it then
  // would hold the exit up.
  static auto* pool =
      new asio::thread_pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8));
  return *pool;
}

}  // namespace platform::system
