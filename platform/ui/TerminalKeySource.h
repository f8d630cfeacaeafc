#pragma once
// Keys typed into the terminal the program runs in. Internal to platform/ui.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/KeySource.h"
#include "platform/ui/TerminalKeyDecoder.h"

namespace platform::ui {

enum class TerminalState {
  Usable,        // a terminal the program may set and read
  NotATerminal,  // nothing to read keys from
  Background,    // the controlling terminal of a process group that is not its foreground
};

// What `fd` offers a key source. Changing the mode of the controlling terminal from the
// background would stop the program with SIGTTOU, and reading it with SIGTTIN.
TerminalState CheckTerminal(int fd);

class TerminalKeySource final : public KeySource {
 public:
  // How long the rest of an escape sequence may take after its ESC before the ESC counts as
  // the Escape key.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // Reads the terminal `terminalFd` itself (nothing unless it is Usable), on a thread of its
  // own; keys reach `handler` on `io`'s thread. Until the source is destroyed or the process
  // ends, the terminal delivers characters one by one and unechoed, and none of them stops
  // the program, freezes its output or ends it but Ctrl-C. The descriptor stays blocking (the
  // shell shares it) and open. Reading ends on end of input and on hang-up.
  TerminalKeySource(asio::io_context& io, int terminalFd, KeyHandler handler,
                    std::chrono::milliseconds escapeWait = kEscapeWait);
  ~TerminalKeySource() override;

  bool IsReading() const { return reading_.load(); }

 private:
  bool EnterKeyMode();
  void Restore();
  void ReadKeys();
  void Post(std::vector<VirtualKey> keys);

  asio::io_context& io_;
  // Shared with the keys on their way to `io`, which may outlive the source.
  std::shared_ptr<KeyHandler> handler_;
  int terminalFd_;
  std::chrono::milliseconds escapeWait_;
  termios saved_{};
  bool modeChanged_ = false;
  std::uint64_t exitHook_ = 0;
  int wake_[2] = {-1, -1};  // a byte written here ends the reading thread
  TerminalKeyDecoder decoder_;
  std::atomic<bool> reading_{false};
  std::thread reader_;
};

}  // namespace platform::ui
