/*
 * The terminal is switched to character-by-character input and read asynchronously, with each
 * chunk going through the decoder to the handler. The saved settings are put back by the
 * destructor or, if the process ends first, by an exit hook.
 */
#include "platform/ui/TerminalKeySource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ui/Application.h"

namespace platform::ui {

TerminalKeySource::TerminalKeySource(asio::io_context& io, int terminalFd, KeyHandler handler)
    : handler_(std::move(handler)), terminalFd_(terminalFd), input_(io) {
  // Returning here leaves input_ closed, so IsReading() is false and no key ever arrives.
  if (!isatty(terminalFd_) || tcgetattr(terminalFd_, &saved_) != 0) return;
  const char* name = ttyname(terminalFd_);
  const int fd = name ? open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd < 0) {
    std::fprintf(stderr, "%s: keys.source: cannot read the terminal: %s\n",
                 program_invocation_short_name, std::strerror(errno));
    return;
  }
  input_.assign(fd);

  termios raw = saved_;
  // ISIG stays set, which is why Ctrl-C still raises its signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // A read completes as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(terminalFd_, TCSANOW, &raw) == 0) {
    modeChanged_ = true;
    exitHook_ =
        Application::AtExit([fd = terminalFd_, saved = saved_] { tcsetattr(fd, TCSANOW, &saved); });
  }
  Read();
}

TerminalKeySource::~TerminalKeySource() {
  Restore();
  std::error_code ignored;
  input_.close(ignored);
}

void TerminalKeySource::Restore() {
  if (!modeChanged_) return;
  tcsetattr(terminalFd_, TCSANOW, &saved_);
  // Once the mode is restored, the hook must not apply the old settings again at exit.
  Application::RemoveAtExit(exitHook_);
  modeChanged_ = false;
}

void TerminalKeySource::Read() {
  input_.async_read_some(asio::buffer(buffer_),
                         [this](const std::error_code& error, std::size_t size) {
                           if (error) {
                             // The terminal is gone (hung up) or the source is closing: no more
                             // keys.
                             return;
                           }
                           for (const VirtualKey key : decoder_.Decode({buffer_.data(), size}))
                             handler_(key);
                           // The next read starts only after this chunk is handled, so buffer_ is
                           // never overwritten while in use.
                           Read();
                         });
}

}  // namespace platform::ui
