#include "platform/ui/TerminalKeySource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <asio/post.hpp>
#include <cerrno>
#include <cstring>

#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"

namespace platform::ui {

TerminalState CheckTerminal(int fd) {
  if (!isatty(fd)) return TerminalState::NotATerminal;
  // A terminal that is not the controlling one has no foreground to be outside of.
  const pid_t foreground = tcgetpgrp(fd);
  if (foreground != -1 && foreground != getpgrp()) return TerminalState::Background;
  return TerminalState::Usable;
}

TerminalKeySource::TerminalKeySource(asio::io_context& io, int terminalFd, KeyHandler handler,
                                     std::chrono::milliseconds escapeWait)
    : io_(io),
      handler_(std::make_shared<KeyHandler>(std::move(handler))),
      terminalFd_(terminalFd),
      escapeWait_(escapeWait) {
  if (CheckTerminal(terminalFd_) != TerminalState::Usable) return;
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    throw system::IOException(std::string("cannot read the terminal: ") + std::strerror(errno));
  }
  if (!EnterKeyMode()) return;
  reading_ = true;
  reader_ = std::thread([this] { ReadKeys(); });
}

TerminalKeySource::~TerminalKeySource() {
  if (reader_.joinable()) {
    [[maybe_unused]] const auto written = write(wake_[1], "", 1);
    reader_.join();
  }
  Restore();
  for (const int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

bool TerminalKeySource::EnterKeyMode() {
  if (tcgetattr(terminalFd_, &saved_) != 0) return false;
  termios keys = saved_;
  // ISIG stays, so Ctrl-C ends the program; but a scanned code may hold any byte, and neither
  // it nor a stray keystroke may kill the program with Ctrl-\ (leaving the terminal raw), stop
  // it with Ctrl-Z, freeze its output with Ctrl-S or have a byte eaten by Ctrl-V.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  keys.c_cc[VQUIT] = _POSIX_VDISABLE;
  keys.c_cc[VSUSP] = _POSIX_VDISABLE;
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(terminalFd_, TCSANOW, &keys) != 0) return false;
  modeChanged_ = true;
  exitHook_ =
      system::AtExit([fd = terminalFd_, saved = saved_] { tcsetattr(fd, TCSANOW, &saved); });
  return true;
}

void TerminalKeySource::Restore() {
  if (!modeChanged_) return;
  tcsetattr(terminalFd_, TCSANOW, &saved_);
  system::RemoveAtExit(exitHook_);
  modeChanged_ = false;
}

void TerminalKeySource::ReadKeys() {
  std::array<char, 256> buffer{};
  for (;;) {
    pollfd fds[2] = {{terminalFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int timeout = decoder_.Waiting() ? static_cast<int>(escapeWait_.count()) : -1;
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0 || (fds[0].revents & POLLNVAL)) break;
    if (ready == 0) {
      Post(decoder_.Flush());
      continue;
    }
    // Readable or hung up; the read says which, and does not wait.
    const ssize_t size = read(terminalFd_, buffer.data(), buffer.size());
    if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (size <= 0) break;
    Post(decoder_.Decode({buffer.data(), static_cast<std::size_t>(size)}));
  }
  reading_ = false;
}

void TerminalKeySource::Post(std::vector<VirtualKey> keys) {
  if (keys.empty()) return;
  asio::post(io_, [handler = std::weak_ptr(handler_), keys = std::move(keys)] {
    if (const auto live = handler.lock()) {
      for (const VirtualKey key : keys) Deliver(*live, key);
    }
  });
}

}  // namespace platform::ui
