#include "module/PrintAgentExchange.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <cstdlib>
#include <memory>

#include "platform/net/StreamSocket.h"
#include "platform/system/Utf8Text.h"

namespace MelvatroKiosk {

namespace {

constexpr std::size_t kReplyLimit = 2048;
constexpr const char* kPrintAgentService = "50000";

}  // namespace

std::string PrintAgentService() {
  const char* port = std::getenv("MELVATRO_TEST_PRINT_AGENT_PORT");
  return port != nullptr && *port != '\0' ? port : kPrintAgentService;
}

asio::awaitable<std::string> ExchangeWithPrintAgent(std::string host, std::string service,
                                                    std::string request,
                                                    std::chrono::steady_clock::duration limit) {
  const auto executor = co_await asio::this_coro::executor;
  // Shared with the timer's handler, which may still run once the exchange has ended.
  const auto socket = std::make_shared<platform::net::StreamSocket>(executor);
  asio::steady_timer giveUp(executor, limit);
  giveUp.async_wait([socket](const std::error_code& error) {
    // Closing fails the step under way; the exchange then ends with the empty text.
    if (!error) socket->Close();
  });
  std::string result;
  try {
    co_await socket->ConnectAsync(std::move(host), std::move(service));
    co_await socket->WriteAsync(platform::system::ToWellFormedUtf8(request));
    result = platform::system::ToWellFormedUtf8(co_await socket->ReadAsync(kReplyLimit));
  } catch (...) {
    // The agent's callers cannot tell a failure from an empty reply, by design.
  }
  giveUp.cancel();
  socket->Close();
  co_return result;
}

}  // namespace MelvatroKiosk
