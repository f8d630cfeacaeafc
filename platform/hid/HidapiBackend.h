#pragma once

#include <mutex>

#include "platform/hid/HidBackend.h"

namespace platform::hid {

// hidapi over hidraw. Devices are matched on the usage page and usage that hidapi reports for
// each top-level collection; an Id is the hidraw device path.
class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;

  std::optional<std::vector<std::string>> FindAll(std::uint16_t usagePage,
                                                  std::uint16_t usageId) override;
  std::unique_ptr<HidConnection> Open(const std::string& deviceId, FileAccessMode mode) override;

 private:
  // hidapi keeps its last error in one process-wide string.
  std::mutex mutex_;
};

}  // namespace platform::hid
