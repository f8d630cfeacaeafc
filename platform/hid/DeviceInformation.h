#pragma once
// Finding HID devices by the usage of their top-level collection.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace platform::hid {

// Matches HID interfaces whose top-level collection has this usage page and usage id, whoever
// made the device.
struct DeviceSelector {
  std::uint16_t usagePage = 0;
  std::uint16_t usageId = 0;
};

struct DeviceInformation;
using DeviceInformationCollection = std::vector<DeviceInformation>;

struct DeviceInformation {
  // What HidDevice::FromIdAsync opens; for the hidapi backend the hidraw device path.
  std::string Id;

  // The matching devices in the backend's order. The result may hold no collection at all;
  // a failure of the backend is raised by the wait (get()). Finding none is reported on
  // stderr ("no HID device with usage page 0xFF00 and usage 1"), once until one is found.
  static std::future<std::optional<DeviceInformationCollection>> FindAllAsync(
      const DeviceSelector& selector);
};

}  // namespace platform::hid
