#pragma once
// Keys of a keyboard device of the kernel's input layer ("/dev/input/eventN"). Every key press
// and automatic repeat is a key-down; releases are not. Internal to platform/ui.

#include <linux/input.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <optional>
#include <string>

#include "platform/ui/KeySource.h"

namespace platform::ui {

// The virtual key of a kernel key code, as the original platform's window reports it (either
// Shift key is Shift, either Alt key Menu); none for a key it has no code for.
std::optional<VirtualKey> VirtualKeyOfEvdevCode(std::uint16_t code);

class EvdevKeySource final : public KeySource {
 public:
  // Fails with platform::system::IOException naming the device when it cannot be opened.
  EvdevKeySource(asio::io_context& io, const std::string& device, KeyHandler handler);
  ~EvdevKeySource() override;

 private:
  void Read();

  std::string device_;
  KeyHandler handler_;
  asio::posix::stream_descriptor input_;
  std::array<unsigned char, 64 * sizeof(input_event)> buffer_{};
  std::size_t buffered_ = 0;
};

}  // namespace platform::ui
