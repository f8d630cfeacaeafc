#pragma once
// Keys typed into the terminal the program runs in. Internal to platform/ui.

#include <termios.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>

#include "platform/ui/KeySource.h"
#include "platform/ui/TerminalKeyDecoder.h"

namespace platform::ui {

class TerminalKeySource final : public KeySource {
 public:
  // Reads the terminal `terminalFd` refers to (nothing when it is not a terminal). The
  // terminal delivers characters one by one and unechoed until the source is destroyed or the
  // process ends; Ctrl-C still interrupts.
  TerminalKeySource(asio::io_context& io, int terminalFd, KeyHandler handler);
  ~TerminalKeySource() override;

  bool IsReading() const { return input_.is_open(); }

 private:
  void Read();
  void Restore();

  KeyHandler handler_;
  int terminalFd_;
  termios saved_{};
  bool modeChanged_ = false;
  std::uint64_t exitHook_ = 0;
  // A descriptor of its own, so that making it non-blocking leaves the shell's alone.
  asio::posix::stream_descriptor input_;
  std::array<char, 256> buffer_{};
  TerminalKeyDecoder decoder_;
};

}  // namespace platform::ui
