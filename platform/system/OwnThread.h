#pragma once
// Blocking work that must hold up neither an event loop nor the shared worker pool (reading and
// encoding a large file): it runs on a thread of its own, and the awaiting coroutine resumes on
// its own executor with the result, or with the failure rethrown. Work that many callers may
// have waiting at once belongs on a facility's own thread instead (web transfers do so).
//
//   std::string text = co_await platform::system::RunOnOwnThread<std::string>([] { ... });

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace platform::system {

// The thread is detached: it ends when `work` returns, and keeps the awaiting executor's
// loop from running out of work until then. `T` must be default-constructible.
template <typename T>
asio::awaitable<T> RunOnOwnThread(std::function<T()> work) {
  return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, T)>(
      [](auto handler, std::function<T()> job) {
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        std::thread([handler = std::move(handler), job = std::move(job),
                     guard = std::move(guard)]() mutable {
          std::exception_ptr failure;
          T result{};
          try {
            result = job();
          } catch (...) {
            failure = std::current_exception();
          }
          auto executor = guard.get_executor();
          asio::post(executor,
                     [handler = std::move(handler), failure, result = std::move(result)]() mutable {
                       std::move(handler)(failure, std::move(result));
                     });
          guard.reset();
        }).detach();
      },
      asio::use_awaitable, std::move(work));
}

}  // namespace platform::system
