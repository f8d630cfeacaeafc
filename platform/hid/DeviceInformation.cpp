#include "platform/hid/DeviceInformation.h"

#include "platform/hid/HidBackend.h"

namespace platform::hid {

std::future<std::optional<DeviceInformationCollection>> DeviceInformation::FindAllAsync(
    const DeviceSelector& selector) {
  // The backend works on the calling thread; the future carries its result or its failure.
  std::packaged_task<std::optional<DeviceInformationCollection>()> find(
      [&selector]() -> std::optional<DeviceInformationCollection> {
        auto ids = CurrentBackend()->FindAll(selector.usagePage, selector.usageId);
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
