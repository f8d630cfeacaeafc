#include "platform/hid/DeviceInformation.h"

#include <cstdio>

#include "platform/hid/HidBackend.h"
#include "platform/system/FailureLines.h"

namespace platform::hid {

namespace {

// "usage page 0xFF00 and usage 1", as a HID report descriptor lists them.
std::string NoDeviceLine(const DeviceSelector& selector) {
  char page[8];
  std::snprintf(page, sizeof page, "0x%04X", static_cast<unsigned>(selector.usagePage));
  return std::string("no HID device with usage page ") + page + " and usage " +
         std::to_string(selector.usageId);
}

// The caller learns only that nothing was found; the operator hears what was looked for,
// once until such a device is found again.
void Note(const DeviceSelector& selector, bool found) {
  static system::FailureLines failures;
  if (found) {
    failures.Forget(NoDeviceLine(selector));
  } else {
    failures.Write(NoDeviceLine(selector));
  }
}

}  // namespace

std::future<std::optional<DeviceInformationCollection>> DeviceInformation::FindAllAsync(
    const DeviceSelector& selector) {
  // The backend works on the calling thread; the future carries its result or its failure.
  std::packaged_task<std::optional<DeviceInformationCollection>()> find(
      [&selector]() -> std::optional<DeviceInformationCollection> {
        auto ids = CurrentBackend()->FindAll(selector.usagePage, selector.usageId);
        Note(selector, ids && !ids->empty());
        if (!ids) return std::nullopt;
        DeviceInformationCollection devices;
        devices.reserve(ids->size());
        for (auto& id : *ids) devices.push_back(DeviceInformation{std::move(id)});
        return devices;
      });
  auto result = find.get_future();
  find();
  return result;
}

}  // namespace platform::hid
