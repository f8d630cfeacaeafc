#include "module/PrintAgentExchange.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdlib>
#include <variant>

#include "platform/net/StreamSocket.h"
#include "platform/system/Utf8Text.h"

namespace MelvatroKiosk {

namespace {

constexpr std::size_t kReplyLimit = 2048;
constexpr const char* kPrintAgentService = "50000";

asio::awaitable<std::string> Exchange(std::string host, std::string service, std::string request) {
  std::string result;
  try {
    platform::net::StreamSocket socket(co_await asio::this_coro::executor);
    co_await socket.ConnectAsync(std::move(host), std::move(service));
    co_await socket.WriteAsync(platform::system::ToWellFormedUtf8(request));
    result = platform::system::ToWellFormedUtf8(co_await socket.ReadAsync(kReplyLimit));
    socket.Close();
  } catch (...) {
    // The agent's callers cannot tell a failure from an empty reply, by design.
  }
  co_return result;
}

}  // namespace

std::string PrintAgentService() {
  const char* port = std::getenv("MELVATRO_TEST_PRINT_AGENT_PORT");
  return port != nullptr && *port != '\0' ? port : kPrintAgentService;
}

asio::awaitable<std::string> ExchangeWithPrintAgent(std::string host, std::string service,
                                                    std::string request,
                                                    std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  std::string result;
  try {
    asio::steady_timer giveUp(co_await asio::this_coro::executor, limit);
    // When the time is up first, the exchange is cancelled, its socket closed.
    auto outcome = co_await (Exchange(std::move(host), std::move(service), std::move(request)) ||
                             giveUp.async_wait(asio::use_awaitable));
    if (auto* reply = std::get_if<0>(&outcome)) result = std::move(*reply);
  } catch (...) {
  }
  co_return result;
}

}  // namespace MelvatroKiosk
