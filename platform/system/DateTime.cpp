/*
 * Checks the tick range on construction and packs ticks and kind into one 64-bit word and back.
 */
#include "platform/system/DateTime.h"

#include "platform/system/Errors.h"

namespace platform::system {

namespace {
constexpr std::uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
constexpr int kKindShift = 62;
}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (ticks < 0 || ticks > kMaxTicks) {
    throw ArgumentOutOfRangeException(
        "ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
  }
}

// The ticks fit in 62 bits, so the two parts cannot overlap: 5 ticks of kind Utc give
// 0x4000000000000005.
std::uint64_t DateTime::ToBinaryRaw() const noexcept {
  return static_cast<std::uint64_t>(ticks_) | (static_cast<std::uint64_t>(kind_) << kKindShift);
}

DateTime DateTime::FromBinaryRaw(std::uint64_t data) {
  const auto ticks = static_cast<std::int64_t>(data & kTicksMask);
  // Checked here so that bad data raises ArgumentException, not the constructor's
  // ArgumentOutOfRangeException.
  if (ticks > kMaxTicks) {
    throw ArgumentException(
        "The binary data must result in a DateTime with ticks between "
        "DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.",
        "dateData");
  }
  // Kinds 2 and 3 both become Local, so a word of kind 3 is written back as kind 2.
  const auto kind = static_cast<unsigned>(data >> kKindShift);
  return DateTime(ticks, kind == 0   ? DateTimeKind::Unspecified
                         : kind == 1 ? DateTimeKind::Utc
                                     : DateTimeKind::Local);
}

}  // namespace platform::system
