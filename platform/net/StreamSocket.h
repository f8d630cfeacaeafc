#pragma once
// A TCP stream socket for coroutines. Every operation completes on the executor the socket was
// made with, so a coroutine running there resumes there. Failures are raised as
// platform::system::IOException with the system's reason; a socket that failed is only good
// for closing.
//
// A peer that cannot be reached is also reported on stderr, as one line, once: not again for
// that peer until a connection to it has succeeded. The system's callers swallow these
// failures, and an operator would otherwise see nothing.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <string>

namespace platform::net {

class StreamSocket {
 public:
  explicit StreamSocket(asio::any_io_executor executor);
  // Closes the connection.
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Resolves `host` (a name or an address text) and `service` (a port number or service name
  // text) and connects to the first address that accepts. No time-out of its own. A failure
  // other than Close's is reported on stderr as said above.
  asio::awaitable<void> ConnectAsync(std::string host, std::string service);

  // Sends every byte of `bytes`; returns how many were sent. The sending side stays open.
  asio::awaitable<std::size_t> WriteAsync(std::string bytes);

  // Waits until `count` bytes have arrived or the peer has ended its sending side, and returns
  // what arrived: fewer than `count` bytes (possibly none) only at the peer's end. A partial
  // arrival does not complete it.
  asio::awaitable<std::string> ReadAsync(std::size_t count);

  // Closes the connection at once; an operation under way fails. Closing again does nothing.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::net
