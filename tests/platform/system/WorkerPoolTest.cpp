#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/system/WorkerPool.h"

namespace platform::system {
namespace {

using namespace std::chrono_literals;

// Waits until every thread of `pool` waits for work: only then is the choice of thread settled.
void WaitUntilIdle(WorkerPool& pool, std::size_t threads) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (pool.IdleThreads() != threads) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pool never became idle";
    std::this_thread::sleep_for(1ms);
  }
}

std::thread::id RunOn(const asio::any_io_executor& executor) {
  std::promise<std::thread::id> ran;
  asio::post(executor, [&] { ran.set_value(std::this_thread::get_id()); });
  return ran.get_future().get();
}

TEST(WorkerPoolTest, EachItemGoesToTheThreadThatWentIdleLast) {
  WorkerPool pool(4);
  WaitUntilIdle(pool, 4);
  const auto first = RunOn(pool.Executor());
  EXPECT_NE(first, std::this_thread::get_id());
  for (int i = 0; i < 5; ++i) {
    WaitUntilIdle(pool, 4);
    EXPECT_EQ(RunOn(pool.Executor()), first);
  }
}

TEST(WorkerPoolTest, NoItemWaitsBehindABusyThreadWhileAnotherIsIdle) {
  WorkerPool pool(3);
  WaitUntilIdle(pool, 3);
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::vector<std::promise<std::thread::id>> started(2);
  for (auto& thread : started) {
    asio::post(pool.Executor(), [&thread, opened] {
      thread.set_value(std::this_thread::get_id());
      opened.wait();
    });
  }
  const auto blockedA = started[0].get_future().get();
  const auto blockedB = started[1].get_future().get();
  // Both others are held: this one runs only if it went to the third thread.
  const auto third = RunOn(pool.Executor());
  gate.set_value();
  EXPECT_NE(blockedA, blockedB);
  EXPECT_NE(third, blockedA);
  EXPECT_NE(third, blockedB);
}

TEST(WorkerPoolTest, ACoroutineResumesOnTheThreadItStartedOn) {
  WorkerPool pool(4);
  std::promise<std::pair<std::thread::id, std::thread::id>> threads;
  const auto executor = pool.Executor();
  asio::co_spawn(
      executor,
      [&]() -> asio::awaitable<void> {
        const auto before = std::this_thread::get_id();
        asio::steady_timer timer(executor, 1ms);
        co_await timer.async_wait(asio::use_awaitable);
        threads.set_value({before, std::this_thread::get_id()});
      },
      asio::detached);
  const auto [before, after] = threads.get_future().get();
  EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace platform::system
