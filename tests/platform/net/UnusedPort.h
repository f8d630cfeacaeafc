#pragma once
// A loopback port on which nothing listens, for as long as the object lives: its socket stays
// bound (and never listens), so no other socket is given the port meanwhile and a connection
// to it is refused.
//
//   UnusedPort nobody;
//   ... connect to 127.0.0.1:nobody.Port(): refused ...
//
// The socket allows address reuse, so a listener made on purpose for this very port (as
// ScriptedAgent(nobody.Port(), ...) is) can take it over while it lives.

#include <cstdint>

namespace platform::net::testing {

class UnusedPort {
 public:
  // Fails with std::runtime_error when no port can be bound.
  UnusedPort();
  ~UnusedPort();
  UnusedPort(const UnusedPort&) = delete;
  UnusedPort& operator=(const UnusedPort&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace platform::net::testing
