/*
 * Wraps one backend connection as a device whose operations run at once on the calling thread and
 * hand back futures that are already complete. A null connection_ is the closed state, which
 * creating a report and sending one both check first.
 */
#include "platform/hid/HidDevice.h"

#include "platform/hid/HidBackend.h"
#include "platform/system/Errors.h"

namespace platform::hid {

namespace {

// The backends block their calling thread; the future carries the result or the failure.
template <class Work>
auto RunNow(Work work) {
  // Invoking the task stores a thrown exception in the future, so it surfaces at get() and not at
  // the call.
  std::packaged_task<decltype(work())()> task(std::move(work));
  auto result = task.get_future();
  task();
  return result;
}

[[noreturn]] void ThrowClosed() {
  throw system::InvalidOperationException("The HID device has been closed.");
}

}  // namespace

HidDevice::HidDevice(std::unique_ptr<HidConnection> connection)
    : connection_(std::move(connection)) {}

// Defined here because destroying the unique_ptr needs the complete HidConnection, which the
// header only declares.
HidDevice::~HidDevice() = default;

DeviceSelector HidDevice::GetDeviceSelector(std::uint16_t usagePage, std::uint16_t usageId) {
  return DeviceSelector{usagePage, usageId};
}

std::future<HidDevicePtr> HidDevice::FromIdAsync(const std::string& deviceId, FileAccessMode mode) {
  return RunNow([&]() -> HidDevicePtr {
    auto connection = CurrentBackend()->Open(deviceId, mode);
    if (!connection) return nullptr;
    return std::make_shared<HidDevice>(std::move(connection));
  });
}

HidFeatureReport HidDevice::CreateFeatureReport() const {
  if (!connection_) ThrowClosed();
  return HidFeatureReport{};
}

std::future<std::uint32_t> HidDevice::SendFeatureReportAsync(const HidFeatureReport& report) {
  return RunNow([&] {
    // Checked inside the task, so a closed device is reported through the future;
    // CreateFeatureReport throws directly.
    if (!connection_) ThrowClosed();
    return connection_->SendFeatureReport(report.Data());
  });
}

void HidDevice::Close() {
  connection_.reset();
}

}  // namespace platform::hid
