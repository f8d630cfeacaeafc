#pragma once
// An opened HID device.

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "platform/hid/DeviceInformation.h"
#include "platform/hid/HidFeatureReport.h"

namespace platform::hid {

enum class FileAccessMode : std::int32_t { Read = 0, ReadWrite = 1 };

class HidConnection;
class HidDevice;
// A device handle; may be empty when the backend opened nothing.
using HidDevicePtr = std::shared_ptr<HidDevice>;

class HidDevice {
 public:
  explicit HidDevice(std::unique_ptr<HidConnection> connection);
  ~HidDevice();
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  static DeviceSelector GetDeviceSelector(std::uint16_t usagePage, std::uint16_t usageId);

  // Opens the device for `mode`. The result holds an empty handle when the system does not open
  // it (gone, no permission, busy); the backend then says why on stderr. Other failures are
  // raised by the wait (get()).
  static std::future<HidDevicePtr> FromIdAsync(const std::string& deviceId, FileAccessMode mode);

  // An empty report, for devices that use no report ids.
  HidFeatureReport CreateFeatureReport() const;

  // Sends the report's data as it stands, report id first; completes with the count of bytes
  // the device took. Failures are raised by the wait (get()).
  std::future<std::uint32_t> SendFeatureReportAsync(const HidFeatureReport& report);

  // Closes the device; later sends fail. Closing twice does nothing.
  void Close();

 private:
  std::unique_ptr<HidConnection> connection_;
};

}  // namespace platform::hid
