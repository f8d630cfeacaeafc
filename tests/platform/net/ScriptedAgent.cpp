/*
 * Plays a scripted TCP server on loopback. One thread accepts connections and gives each its own
 * thread, which reads a request, asks the script for the answer, sends it in parts and then ends
 * the connection as the answer says. Every wait also polls the stop_ event, so the destructor can
 * end them all with one write. The mutex guards the connection records that tests read.
 */
#include "tests/platform/net/ScriptedAgent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform::net::testing {

namespace {

// Reads errno, so nothing that may change it can run between the failed call and this one.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

ScriptedAgent::ScriptedAgent(std::uint16_t port, Script script) : script_(std::move(script)) {
  stop_ = eventfd(0, EFD_CLOEXEC);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (stop_ < 0 || listener_ < 0) Fail("cannot make the agent's sockets");
  const int on = 1;
  // Allows a fixed port to be bound again while old connections on it are still in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0) {
    // close may overwrite errno. Both descriptors are closed here because the destructor does not
    // run after a throw.
    const int error = errno;
    close(listener_);
    close(stop_);
    errno = error;
    Fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // For port 0 the kernel has chosen the number, which is read back here.
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

ScriptedAgent::~ScriptedAgent() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stop_, &one, sizeof one);
  // The acceptor is joined first because it alone adds to servers_. The event is never read, so it
  // stays signalled for every thread.
  acceptor_.join();
  for (auto& server : servers_) server.join();
  close(listener_);
  close(stop_);
}

std::vector<ScriptedAgent::Connection> ScriptedAgent::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool ScriptedAgent::WaitForClosed(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    std::size_t closed = 0;
    for (const auto& connection : connections_) closed += connection.closedByClient ? 1 : 0;
    return closed >= count;
  });
}

// Returns false once stopping, even if fd is readable too. The end of a stream also counts as
// readable.
bool ScriptedAgent::WaitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return fds[1].revents == 0;
}

void ScriptedAgent::Accept() {
  while (WaitReadable(listener_)) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Index, record and thread are made under one lock, so indexes follow the order of acceptance.
    // Serve finds its record by index, since later additions may move the records.
    const std::size_t index = connections_.size();
    connections_.emplace_back();
    servers_.emplace_back([this, fd, index] { Serve(fd, index); });
  }
}

void ScriptedAgent::Serve(int fd, std::size_t index) {
  char buffer[65536];
  std::string request;
  if (WaitReadable(fd)) {
    const auto size = recv(fd, buffer, sizeof buffer, 0);
    if (size > 0) request.assign(buffer, static_cast<std::size_t>(size));
  }
  // Nothing more to read without waiting, not even the end: the sending side is still open.
  const bool open = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
  {
    // Released before the script runs, so a slow script does not hold up other connections.
    std::lock_guard lock(mutex_);
    connections_[index].request = request;
    connections_[index].sendingSideOpen = open;
  }
  // Connections call the script from their own threads, so state it shares needs its own locking.
  const Answer answer = script_(request, index);
  for (std::size_t part = 0; part < answer.parts.size(); ++part) {
    // The pause lets the client receive the parts separately.
    if (part > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and kill the test.
    send(fd, answer.parts[part].data(), answer.parts[part].size(), MSG_NOSIGNAL);
  }
  if (answer.then == Answer::Then::Reset) {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
    return;
  }
  // Ends only the sending side, so the client's own close can still be observed.
  if (answer.then == Answer::Then::Close) shutdown(fd, SHUT_WR);
  // Read on until the client closes, so that closing here never resets what it still reads.
  bool closed = false;
  while (!closed && WaitReadable(fd)) {
    const auto size = recv(fd, buffer, sizeof buffer, 0);
    closed = size == 0 || (size < 0 && errno != EINTR);
  }
  close(fd);
  std::lock_guard lock(mutex_);
  // Stays false when the wait was ended by stopping.
  connections_[index].closedByClient = closed;
  changed_.notify_all();
}

}  // namespace platform::net::testing
