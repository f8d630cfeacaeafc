#pragma once
// A point in time as .NET's DateTime keeps it: 100-nanosecond ticks since
// 0001-01-01 00:00:00 and a kind that says whether the ticks are UTC, local or unspecified.

#include <cstdint>

namespace platform::system {

enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  static constexpr std::int64_t kMaxTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999

  constexpr DateTime() = default;
  // Fails with ArgumentOutOfRangeException when the ticks are outside 0..kMaxTicks.
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);

  std::int64_t Ticks() const noexcept { return ticks_; }
  DateTimeKind Kind() const noexcept { return kind_; }

  // The 64-bit form the binary serializer carries: ticks in bits 0-61, kind in bits 62-63.
  std::uint64_t ToBinaryRaw() const noexcept;
  // The inverse of ToBinaryRaw. Kind 3 (.NET's local time that is ambiguous in daylight
  // saving time) is read as local. Fails with ArgumentException when the ticks are out of range.
  static DateTime FromBinaryRaw(std::uint64_t data);

  // Equal when both the ticks and the kind are equal.
  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace platform::system
