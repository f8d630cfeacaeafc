#pragma once

#include <cstdint>
#include <vector>

namespace platform::hid {

using Buffer = std::vector<std::uint8_t>;

// One feature report of a device. Its data holds the report id as the first byte, then the
// report's payload; a report made without a report id starts empty.
class HidFeatureReport {
 public:
  std::uint16_t Id() const noexcept { return id_; }
  const Buffer& Data() const noexcept { return data_; }
  void Data(Buffer data) { data_ = std::move(data); }

 private:
  std::uint16_t id_ = 0;
  Buffer data_;
};

}  // namespace platform::hid
