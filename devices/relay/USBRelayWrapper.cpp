/*
 * Turns relay operations into HID feature reports. The four channel operations differ only in
 * command and channel byte and share SendCommand, which builds and sends one report. The class
 * keeps no state: the caller passes the handle from Open to each later call and ends with Close.
 */
#include "devices/relay/USBRelayWrapper.h"

#include <array>

#include "platform/system/Errors.h"

namespace MelvatroKiosk {

namespace {

using platform::hid::HidDevicePtr;

constexpr std::uint16_t kUsagePage = 0xFF00;  // vendor-defined
constexpr std::uint16_t kUsageId = 0x0001;

// Commands for one channel or for all; "open" in the method names means on. The all-channel
// commands go out with channel 0.
constexpr std::uint8_t kOneOn = 0xFF;
constexpr std::uint8_t kOneOff = 0xFD;
constexpr std::uint8_t kAllOn = 0xFE;
constexpr std::uint8_t kAllOff = 0xFC;

std::int32_t SendCommand(const HidDevicePtr& device, std::uint8_t command, std::uint8_t channel) {
  if (!device) return 1;
  auto report = device->CreateFeatureReport();
  // Report id 0, command, channel, six reserved bytes.
  std::array<std::uint8_t, 9> bytes{};
  // Switching on channel 3 gives 00 FF 03 followed by six zero bytes; the braces above zero the
  // bytes not set here.
  bytes[1] = command;
  bytes[2] = channel;
  report.Data(platform::hid::Buffer(bytes.begin(), bytes.end()));
  return static_cast<std::int32_t>(device->SendFeatureReportAsync(report).get());
}

}  // namespace

HidDevicePtr USBRelayWrapper::Open() {
  const auto selector = platform::hid::HidDevice::GetDeviceSelector(kUsagePage, kUsageId);
  const auto devices = platform::hid::DeviceInformation::FindAllAsync(selector).get();
  // Covers a null list as well as an empty one, since front() needs at least one element.
  if (!devices || devices->empty()) throw platform::system::NullReferenceException();
  return platform::hid::HidDevice::FromIdAsync(devices->front().Id,
                                               platform::hid::FileAccessMode::ReadWrite)
      .get();
}

std::int32_t USBRelayWrapper::OpenOneRelayChannel(const HidDevicePtr& device, std::int32_t index) {
  // The cast keeps the low 8 bits, so index 258 goes out as channel 2.
  return SendCommand(device, kOneOn, static_cast<std::uint8_t>(index));
}

std::int32_t USBRelayWrapper::CloseOneRelayChannel(const HidDevicePtr& device, std::int32_t index) {
  return SendCommand(device, kOneOff, static_cast<std::uint8_t>(index));
}

std::int32_t USBRelayWrapper::OpenAllRelayChannels(const HidDevicePtr& device) {
  return SendCommand(device, kAllOn, 0);
}

std::int32_t USBRelayWrapper::CloseAllRelayChannels(const HidDevicePtr& device) {
  return SendCommand(device, kAllOff, 0);
}

void USBRelayWrapper::Close(const HidDevicePtr& device) {
  if (device) device->Close();
}

}  // namespace MelvatroKiosk
