#pragma once
// Switches the channels of a USB relay board that presents itself as a vendor-defined HID
// device, one 9-byte feature report per command. Every operation blocks its calling thread
// until the device has answered; failures reach the caller.

#include <cstdint>

#include "platform/hid/HidDevice.h"

namespace MelvatroKiosk {

class USBRelayWrapper {
 public:
  USBRelayWrapper() = delete;

  // Opens the first board the platform lists with usage page 0xFF00 and usage 0x0001, for
  // reading and writing. The handle is empty when the platform opens nothing. Raises a
  // NullReferenceException when no board is present. The caller owns the handle.
  static platform::hid::HidDevicePtr Open();

  // Channel on / off. The channel byte is the low 8 bits of `index`, unchecked. Each returns
  // 1 for an empty handle and sends nothing; otherwise the count of bytes the platform sent.
  static std::int32_t OpenOneRelayChannel(const platform::hid::HidDevicePtr& device,
                                          std::int32_t index);
  static std::int32_t CloseOneRelayChannel(const platform::hid::HidDevicePtr& device,
                                           std::int32_t index);
  static std::int32_t OpenAllRelayChannels(const platform::hid::HidDevicePtr& device);
  static std::int32_t CloseAllRelayChannels(const platform::hid::HidDevicePtr& device);

  // Closes the device; nothing for an empty handle.
  static void Close(const platform::hid::HidDevicePtr& device);
};

}  // namespace MelvatroKiosk
