#pragma once
// The process's default worker pool: a few threads for short work items, such as settling a
// promise. Nothing that blocks for long runs here: web transfers have the HTTP facility's own
// thread, and encoding a picked file a thread of its own.

#include <asio/thread_pool.hpp>

namespace platform::system {

// Made on first use; lives until the process ends.
asio::thread_pool& DefaultWorkerPool();

}  // namespace platform::system
