#include "platform/net/StreamSocket.h"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/system/Errors.h"
#include "platform/system/FailureLines.h"

namespace platform::net {

namespace {

// Errors come back as values, to be raised with the peer named.
constexpr auto kAwait = asio::experimental::as_tuple(asio::use_awaitable);

// The endpoint of an address text and a port number, which need no resolving.
std::optional<asio::ip::tcp::endpoint> NumericEndpoint(const std::string& host,
                                                       const std::string& service) {
  std::error_code error;
  const auto address = asio::ip::make_address(host, error);
  std::uint16_t port = 0;
  const auto [end, parsed] = std::from_chars(service.data(), service.data() + service.size(), port);
  if (error || parsed != std::errc() || end != service.data() + service.size()) return {};
  return asio::ip::tcp::endpoint(address, port);
}

[[noreturn]] void Fail(const std::string& what, const std::error_code& error) {
  throw system::IOException(what + ": " + error.message());
}

// Every exchange has a socket of its own, so who is unreachable is kept for the process.
system::FailureLines& UnreachablePeers() {
  static system::FailureLines peers;
  return peers;
}

[[noreturn]] void FailToReach(const std::string& peer, const char* what,
                              const std::error_code& error) {
  // A cancellation is Close's doing, not the peer's.
  if (error != asio::error::operation_aborted) {
    UnreachablePeers().Write(peer, std::string(what) + " " + peer + ": " + error.message() +
                                       " (not repeated until a connection to it succeeds)");
  }
  Fail(std::string(what) + " " + peer, error);
}

}  // namespace

struct StreamSocket::State {
  explicit State(const asio::any_io_executor& executor) : resolver(executor), socket(executor) {}

  asio::ip::tcp::resolver resolver;
  asio::ip::tcp::socket socket;
  std::string peer;  // "host:service", for messages
};

StreamSocket::StreamSocket(asio::any_io_executor executor)
    : state_(std::make_unique<State>(executor)) {}

StreamSocket::~StreamSocket() {
  Close();
}

asio::awaitable<void> StreamSocket::ConnectAsync(std::string host, std::string service) {
  const std::string& peer = state_->peer = host + ":" + service;
  if (const auto endpoint = NumericEndpoint(host, service)) {
    // Started here and now, as a connection attempt to an address is.
    const auto [error] = co_await state_->socket.async_connect(*endpoint, kAwait);
    if (error) FailToReach(peer, "Cannot connect to", error);
  } else {
    const auto [resolveError, endpoints] =
        co_await state_->resolver.async_resolve(host, service, kAwait);
    if (resolveError) FailToReach(peer, "Cannot resolve", resolveError);
    const auto [connectError, connected] =
        co_await asio::async_connect(state_->socket, endpoints, kAwait);
    if (connectError) FailToReach(peer, "Cannot connect to", connectError);
  }
  UnreachablePeers().Forget(peer);
}

asio::awaitable<std::size_t> StreamSocket::WriteAsync(std::string bytes) {
  const auto [error, written] =
      co_await asio::async_write(state_->socket, asio::buffer(bytes), kAwait);
  if (error) Fail("Cannot send to " + state_->peer, error);
  co_return written;
}

asio::awaitable<std::string> StreamSocket::ReadAsync(std::size_t count) {
  std::string bytes(count, '\0');
  const auto [error, received] =
      co_await asio::async_read(state_->socket, asio::buffer(bytes), kAwait);
  // The end of the peer's sending side is where the data ends, not a failure.
  if (error && error != asio::error::eof) Fail("Cannot receive from " + state_->peer, error);
  bytes.resize(received);
  co_return bytes;
}

void StreamSocket::Close() {
  std::error_code ignored;
  state_->resolver.cancel();
  state_->socket.close(ignored);
}

}  // namespace platform::net
