#pragma once
// The process's default worker pool: a few threads for short work items, such as settling a
// promise. Work that blocks for long (a network transfer) gets a thread of its own instead.

#include <asio/thread_pool.hpp>

namespace platform::system {

// Made on first use; lives until the process ends.
asio::thread_pool& DefaultWorkerPool();

}  // namespace platform::system
