/*
 * Stands in for a serial device with a pseudo terminal pair: the code under test opens the path,
 * while the test sends and receives on the other end.
 */
#include "tests/platform/serial/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::serial::testing {

// Keeps both ends open. The test's end is made non-blocking, so a full or empty buffer returns to
// the loops below instead of hanging them.
PseudoTerminal::PseudoTerminal() {
  char name[128] = {};
  if (::openpty(&device_, &terminal_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  path_ = name;
  ::fcntl(device_, F_SETFL, O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  Unplug();
  ::close(terminal_);
}

void PseudoTerminal::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd fd{device_, POLLOUT, 0};
    ::poll(&fd, 1, 1000);
    const ssize_t n = ::write(device_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
    // A write may take only part: after 300 of 1000 bytes, the next round sends the other 700.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Returns fewer bytes than asked for when the time runs out. Bytes beyond count stay in the
// terminal for the next call.
std::string PseudoTerminal::Receive(std::size_t count, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string bytes;
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would wait without end.
    if (left.count() <= 0) break;
    pollfd fd{device_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(device_, chunk, std::min(sizeof chunk, count - bytes.size()));
    if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void PseudoTerminal::Unplug() {
  if (device_ >= 0) ::close(device_);
  // Marks the end as closed, so the destructor doesn't close it again after a test has unplugged
  // it.
  device_ = -1;
}

}  // namespace platform::serial::testing
