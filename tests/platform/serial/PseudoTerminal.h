#pragma once
// A pseudo-terminal pair standing in for a serial device: the port under test opens the
// terminal side by its path, and the test plays the device on the other side.

#include <chrono>
#include <string>
#include <string_view>

namespace platform::serial::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  // The terminal side's device path, "/dev/pts/N".
  const std::string& Path() const { return path_; }
  // A descriptor of the terminal side kept open by the test, to inspect its settings.
  int Terminal() const { return terminal_; }

  // Sends bytes as the device.
  void Send(std::string_view bytes);
  // What the port wrote, up to count bytes, waiting at most bound for them.
  std::string Receive(std::size_t count, std::chrono::milliseconds bound);
  // The device goes away: its path disappears.
  void Unplug();

 private:
  int device_ = -1;
  int terminal_ = -1;
  std::string path_;
};

}  // namespace platform::serial::testing
