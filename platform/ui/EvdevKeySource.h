#pragma once
// Keys of a keyboard device of the kernel's input layer ("/dev/input/eventN"). Every key press
// and automatic repeat is a key-down; releases are not. Internal to platform/ui.

#include <linux/input.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "platform/ui/KeySource.h"

namespace platform::ui {

// The virtual key of a kernel key code, as a Windows Runtime CoreWindow reports it (either
// Shift key is Shift, either Alt key Menu); none for a key it has no code for.
std::optional<VirtualKey> VirtualKeyOfEvdevCode(std::uint16_t code);

class EvdevKeySource final : public KeySource {
 public:
  // How often a device that cannot be read is opened again.
  static constexpr std::chrono::seconds kRetry{1};

  // Reads `device`. A device that cannot be opened, or goes away (a scanner unplugged), is
  // reported as one line on stderr naming it and why; it is then opened again every kRetry,
  // silently, and its keys flow again once it is back.
  EvdevKeySource(asio::io_context& io, std::string device, KeyHandler handler);
  ~EvdevKeySource() override;

 private:
  void Open();
  void Read();
  void Lost(const std::string& what);
  void DeliverEvents();

  std::string device_;
  KeyHandler handler_;
  asio::posix::stream_descriptor input_;
  asio::steady_timer retry_;
  std::array<unsigned char, 64 * sizeof(input_event)> buffer_{};
  std::size_t buffered_ = 0;
  bool lossReported_ = false;  // since the device last gave anything
};

}  // namespace platform::ui
