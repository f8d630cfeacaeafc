#pragma once
// A time interval as .NET's TimeSpan keeps it: a signed count of 100-nanosecond ticks.

#include <cstdint>

namespace platform::system {

class TimeSpan {
 public:
  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}

  constexpr std::int64_t Ticks() const noexcept { return ticks_; }

  friend constexpr bool operator==(const TimeSpan&, const TimeSpan&) = default;

 private:
  std::int64_t ticks_ = 0;
};

}  // namespace platform::system
