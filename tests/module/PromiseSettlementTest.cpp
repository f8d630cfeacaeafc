/*
 * Checks how the outcome of an asynchronous operation becomes the settlement of a JavaScript
 * promise. Each test hands a coroutine to SettleWhenDone together with the two callbacks of a
 * recording promise, then waits for that promise and looks at its state, its value and the thread
 * that settled it. A text resolves the promise, and whatever is thrown rejects it with an error
 * object. The operation is started on the caller's thread but settles on another, so Wait() has to
 * come before the value is read.
 */
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "module/PromiseSettlement.h"
#include "platform/react/JsonJSValue.h"
#include "platform/system/Errors.h"
#include "tests/module/RecordingHost.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::system::Exception;

template <class E>
std::exception_ptr Failure(E error) {
  // Keeps the static type E, so the code under test catches the concrete exception, or even a
  // plain int, and not a sliced base.
  return std::make_exception_ptr(std::move(error));
}

// Settles a promise the way the "registrate" adapter does.
std::shared_ptr<RecordedPromise> Settle(
    const std::function<asio::awaitable<std::string>()>& start) {
  auto promise = std::make_shared<RecordedPromise>();
  SettleWhenDone(start, std::make_shared<platform::react::JsonJSValueWriter>(), promise->Resolver(),
                 promise->Rejecter());
  return promise;
}

// The timer forces a real suspension, so the answer comes from the executor's thread and not from
// the call itself. The text is taken by value because the coroutine outlives the call that made
// it.
asio::awaitable<std::string> AnswerAfterAWait(std::string answer) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
  co_await timer.async_wait(asio::use_awaitable);
  co_return answer;
}

// Waits first, so that the failure is thrown after a resumption and not on the way to the first
// wait.
asio::awaitable<std::string> FailAfterAWait(std::exception_ptr failure) {
  co_await AnswerAfterAWait("");
  std::rethrow_exception(failure);
}

TEST(SettleWhenDoneTest, ResolvesWithTheAnswerFromTheWorkerPool) {
  std::thread::id startedOn;
  // Capturing startedOn by reference, and reading it without a lock, works because SettleWhenDone
  // calls `start` before it returns.
  const auto promise = Settle([&] {
    startedOn = std::this_thread::get_id();
    return AnswerAfterAWait("{\"result\":\"ok\"}");
  });
  EXPECT_EQ(startedOn, std::this_thread::get_id());
  ASSERT_EQ(promise->Wait(), RecordedPromise::State::Resolved);
  // The recorded value is the list of callback arguments. The answer is passed as one text, with
  // its quotes escaped, and isn't parsed as JSON.
  EXPECT_EQ(promise->Value().dump(), R"(["{\"result\":\"ok\"}"])");
  EXPECT_NE(promise->SettledOn(), std::this_thread::get_id());
}

TEST(SettleWhenDoneTest, AnEmptyAnswerResolvesWithTheEmptyText) {
  const auto promise = Settle([] { return AnswerAfterAWait(""); });
  ASSERT_EQ(promise->Wait(), RecordedPromise::State::Resolved);
  EXPECT_EQ(promise->Value().dump(), R"([""])");
}

// Cancellation is no special case that leaves the promise pending: it rejects with the HRESULT of
// .NET's OperationCanceledException.
TEST(SettleWhenDoneTest, ACancelledOperationRejectsToo) {
  const auto promise = Settle([] {
    return FailAfterAWait(
        Failure(platform::system::OperationCanceledException("A task was canceled.")));
  });
  ASSERT_EQ(promise->Wait(), RecordedPromise::State::Rejected);
  EXPECT_EQ(promise->Value()[0]["code"], "-2146233029");
}

TEST(SettleWhenDoneTest, RejectsWithTheHostsErrorObject) {
  // "code" is the exception's number in decimal. The number 0, and exceptions that carry none,
  // give "EUNSPECIFIED"; an empty message, or a thrown value without one, gives "Error not
  // specified.". A stack text is passed on only where the exception has one.
  const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
      {Failure(platform::system::HttpRequestException("refused")),
       R"({"code":"-2146233088","message":"refused","userInfo":null,"nativeStackWindows":""})"},
      {Failure(platform::system::FormatException("bad Base64")),
       R"({"code":"-2146233033","message":"bad Base64","userInfo":null,"nativeStackWindows":""})"},
      {Failure(Exception("traced", -5, "at Upload()\nat Registrate()")),
       R"json({"code":"-5","message":"traced","userInfo":null,)json"
       R"json("nativeStackWindows":"at Upload()\nat Registrate()"})json"},
      {Failure(Exception("", 7)),
       R"({"code":"7","message":"Error not specified.","userInfo":null,"nativeStackWindows":""})"},
      {Failure(Exception("no kind fits", 0)),
       R"({"code":"EUNSPECIFIED","message":"no kind fits","userInfo":null,)"
       R"("nativeStackWindows":""})"},
      {Failure(std::runtime_error("plain")),
       R"({"code":"EUNSPECIFIED","message":"plain","userInfo":null,"nativeStackWindows":""})"},
      {Failure(42), R"({"code":"EUNSPECIFIED","message":"Error not specified.","userInfo":null,)"
                    R"("nativeStackWindows":""})"},
  };
  for (const auto& [failure, expected] : cases) {
    const auto promise = Settle([failure] { return FailAfterAWait(failure); });
    ASSERT_EQ(promise->Wait(), RecordedPromise::State::Rejected) << expected;
    EXPECT_EQ(promise->Value().dump(), "[" + expected + "]");
  }
}

TEST(SettleWhenDoneTest, AFailureBeforeTheFirstWaitRejectsFromTheWorkerPool) {
  // The lambda is itself a coroutine: its throw doesn't leave the call but is raised when the
  // awaitable is run, hence the rejection from the pool's thread. It captures nothing, so it
  // doesn't depend on the lambda object staying alive.
  const auto promise = Settle([]() -> asio::awaitable<std::string> {
    throw platform::system::ArgumentException("bad header");
  });
  ASSERT_EQ(promise->Wait(), RecordedPromise::State::Rejected);
  EXPECT_NE(promise->SettledOn(), std::this_thread::get_id());
  EXPECT_EQ(promise->Value()[0]["message"], "bad header");
}

}  // namespace
}  // namespace MelvatroKiosk::testing
