#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <optional>

#include "platform/net/StreamSocket.h"
#include "platform/system/Errors.h"
#include "tests/platform/net/ScriptedAgent.h"
#include "tests/platform/net/SocketCount.h"
#include "tests/platform/net/UnusedPort.h"

namespace platform::net::testing {
namespace {

using Answer = ScriptedAgent::Answer;
using namespace std::chrono_literals;

class StreamSocketTest : public ::testing::Test {
 protected:
  // Runs `work` on the loop until it completes, at most ten seconds; its failure leaves here.
  template <class T>
  T Complete(asio::awaitable<T> work) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr error, T value) {
      failure = error;
      result = std::move(value);
    });
    // An io_context that has run out of work stays stopped; without this, the second Complete of a
    // looping test would return without running anything.
    io.restart();
    io.run_for(10s);
    // Checked before the result: on an exception co_spawn still passes a default-constructed T, so
    // `result` is filled then too.
    if (failure) std::rethrow_exception(failure);
    if (!result) throw std::runtime_error("the work did not complete in time");
    return std::move(*result);
  }

  // One exchange: connect, send `request`, read up to `count` bytes, close.
  asio::awaitable<std::string> Exchange(std::string host, std::uint16_t port, std::string request,
                                        std::size_t count = 2048) {
    // Lives in the coroutine's frame, so an exception from an await below destroys it without
    // reaching Close. The socket count in the failure test depends on that.
    StreamSocket socket(co_await asio::this_coro::executor);
    co_await socket.ConnectAsync(host, std::to_string(port));
    const auto written = co_await socket.WriteAsync(request);
    // EXPECT, as the plain return inside ASSERT is not allowed in a coroutine.
    EXPECT_EQ(written, request.size());
    auto reply = co_await socket.ReadAsync(count);
    socket.Close();
    co_return reply;
  }

  static ScriptedAgent::Script Always(Answer answer) {
    return [answer](const std::string&, std::size_t) { return answer; };
  }

  asio::io_context io;
};

TEST_F(StreamSocketTest, SendsTheRequestKeepsSendingAndReadsTheReplyToThePeersEnd) {
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    ScriptedAgent agent(0, Always({{"OK \xED\x95\x9C"}}));
    EXPECT_EQ(Complete(Exchange(host, agent.Port(), "setTagDts;\xEA\xB0\x80")), "OK \xED\x95\x9C");
    ASSERT_TRUE(agent.WaitForClosed(1));
    const auto connections = agent.Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].request, "setTagDts;\xEA\xB0\x80");
    EXPECT_TRUE(connections[0].sendingSideOpen);
  }
}

TEST_F(StreamSocketTest, ReadWaitsForTheCountOrThePeersEnd) {
  struct Case {
    const char* name;
    Answer answer;
    std::size_t count;
    std::string expected;
  };
  // In the third row the peer sends ten bytes and keeps the connection open, so a read that waited
  // for the end would run into the ten-second limit instead of giving "0123".
  const Case cases[] = {
      {"parts until the end", {{"ab", "cd", "ef"}}, 2048, "abcdef"},
      {"nothing before the end", {{}}, 2048, ""},
      {"the count without the end", {{"0123456789"}, Answer::Then::Stall}, 4, "0123"},
      {"exactly the count, then the end", {{"0123"}}, 4, "0123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAgent agent(0, Always(c.answer));
    EXPECT_EQ(Complete(Exchange("127.0.0.1", agent.Port(), "x", c.count)), c.expected);
    EXPECT_TRUE(agent.WaitForClosed(1));
  }
}

TEST_F(StreamSocketTest, FailuresAreRaisedWithThePeerAndTheReasonAndLeaveNoSocketOpen) {
  const UnusedPort nobody;
  const std::uint16_t unused = nobody.Port();
  ScriptedAgent resetting(0, Always({{"partial"}, Answer::Then::Reset}));
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string message;
  };
  const Case cases[] = {
      {"127.0.0.1", unused,
       "Cannot connect to 127.0.0.1:" + std::to_string(unused) + ": Connection refused"},
      {"127.0.0.1", resetting.Port(),
       "Cannot receive from 127.0.0.1:" + std::to_string(resetting.Port()) +
           ": Connection reset by peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const int sockets = OpenSockets();
    try {
      Complete(Exchange(c.host, c.port, "x"));
      ADD_FAILURE() << "the exchange succeeded";
    } catch (const system::IOException& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
    EXPECT_EQ(OpenSockets(), sockets);
  }
}

TEST_F(StreamSocketTest, AnUnreachablePeerIsReportedOnceUntilAConnectionToItSucceeds) {
  const UnusedPort nobody;
  const auto peer = "127.0.0.1:" + std::to_string(nobody.Port());
  const auto attempt = [&] {
    try {
      Complete(Exchange("127.0.0.1", nobody.Port(), "x"));
      return true;
    } catch (const system::IOException&) {
      return false;
    }
  };
  const auto answered = [&] {
    ScriptedAgent agent(nobody.Port(), Always({{"OK"}}));
    return attempt();
  };
  // An earlier test of this process may have left the peer unreachable: start from a success.
  ASSERT_TRUE(answered());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(attempt());
  EXPECT_FALSE(attempt());
  EXPECT_TRUE(answered());
  EXPECT_FALSE(attempt());
  const std::string line =
      std::string(program_invocation_short_name) + ": Cannot connect to " + peer +
      ": Connection refused (not repeated until a connection to it succeeds)\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
}

TEST_F(StreamSocketTest, CloseFailsTheReadUnderWay) {
  ScriptedAgent agent(0, Always({{}, Answer::Then::Stall}));
  // Kept in a named variable because the captured reference lives in the lambda object, not in the
  // coroutine's frame; the object has to outlast the coroutine.
  const auto readUntilClosed = [&]() -> asio::awaitable<std::string> {
    StreamSocket socket(co_await asio::this_coro::executor);
    co_await socket.ConnectAsync("127.0.0.1", std::to_string(agent.Port()));
    co_await socket.WriteAsync("x");
    asio::steady_timer soon(co_await asio::this_coro::executor, 20ms);
    soon.async_wait([&](std::error_code error) {
      // If the coroutine ends first, the timer's destruction cancels the wait and this handler
      // runs with an error, when `socket` no longer exists.
      if (!error) socket.Close();
    });
    co_return co_await socket.ReadAsync(2048);
  };
  EXPECT_THROW(Complete(readUntilClosed()), system::IOException);
  EXPECT_TRUE(agent.WaitForClosed(1));
}

}  // namespace
}  // namespace platform::net::testing
