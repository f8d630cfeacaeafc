#pragma once

#include <cstdint>

namespace MelvatroKiosk {

// Relay board sizes; each value is the board's number of channels.
enum class UsbRelayDeviceType : std::int32_t {
  USB_RELAY_DEVICE_ONE_CHANNEL = 1,
  USB_RELAY_DEVICE_TWO_CHANNEL = 2,
  USB_RELAY_DEVICE_FOUR_CHANNEL = 4,
  USB_RELAY_DEVICE_EIGHT_CHANNEL = 8,
};

}  // namespace MelvatroKiosk
