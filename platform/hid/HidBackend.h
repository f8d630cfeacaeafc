#pragma once
// What a HID backend supplies, and which backend the process uses. Only backends and the
// program's start-up need this header; users of devices see HidDevice and DeviceInformation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/HidDevice.h"

namespace platform::hid {

// One open device; destroying it closes the device.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // `data` holds the report id first. Returns the count of bytes sent; raises on failure.
  virtual std::uint32_t SendFeatureReport(const Buffer& data) = 0;
};

// Every operation blocks its calling thread until done and may be called from any thread.
class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Ids of the top-level collections with this usage page and usage id, in the backend's order;
  // no collection at all when the backend yields none.
  virtual std::optional<std::vector<std::string>> FindAll(std::uint16_t usagePage,
                                                          std::uint16_t usageId) = 0;
  // None when the system does not open the device.
  virtual std::unique_ptr<HidConnection> Open(const std::string& deviceId, FileAccessMode mode) = 0;
};

// The backend of this process: the hidapi backend until another is set.
std::shared_ptr<HidBackend> CurrentBackend();
void SetCurrentBackend(std::shared_ptr<HidBackend> backend);

// Makes the backend that `setting` names the current one and returns it: "hidapi", or
// "simulated:PATH" for one simulated relay board whose feature reports are appended to PATH,
// one line of hex bytes each. Any other value raises an ArgumentException naming the choices.
std::shared_ptr<HidBackend> SelectBackend(const std::string& setting);

}  // namespace platform::hid
