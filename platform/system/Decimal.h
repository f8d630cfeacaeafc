#pragma once
// An exact decimal number as .NET's Decimal keeps it: a sign, a 96-bit unsigned
// mantissa and a power-of-ten scale from 0 to 28. The scale is part of the value's identity
// for formatting and storage (12.30 keeps two decimals) but not for comparison (12.30 == 12.3).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// GCC and clang both have a 128-bit integer; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;

class Decimal {
 public:
  static constexpr int kMaxScale = 28;

  Decimal() = default;
  // Fails with OverflowException when the mantissa needs more than 96 bits or the scale is
  // above 28.
  Decimal(Uint128 mantissa, int scale, bool negative);
  static Decimal FromInt64(std::int64_t value);
  // The four 32-bit words of Decimal.GetBits: low, mid, high, flags
  // (scale in bits 16-23, sign in bit 31). Fails with OverflowException on an invalid flags word.
  static Decimal FromBits(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                          std::uint32_t flags);

  // Invariant text: optional '-' or '+', digits, optionally '.' and digits. Digits past what
  // 96 bits and scale 28 can hold are rounded half away from zero; too large an integer part
  // gives no value.
  static std::optional<Decimal> TryParse(std::string_view text);
  // As TryParse, failing with FormatException or OverflowException.
  static Decimal Parse(std::string_view text);

  Uint128 Mantissa() const noexcept { return mantissa_; }
  int Scale() const noexcept { return scale_; }
  bool IsNegative() const noexcept { return negative_; }
  bool IsZero() const noexcept { return mantissa_ == 0; }
  std::uint32_t Low() const noexcept { return static_cast<std::uint32_t>(mantissa_); }
  std::uint32_t Mid() const noexcept { return static_cast<std::uint32_t>(mantissa_ >> 32); }
  std::uint32_t High() const noexcept { return static_cast<std::uint32_t>(mantissa_ >> 64); }
  std::uint32_t Flags() const noexcept;

  // All digits with the scale kept ("12.30", "-0.5"); a zero is never written with a sign.
  std::string ToString(char decimalSeparator = '.') const;

  friend bool operator==(const Decimal& a, const Decimal& b) noexcept;

 private:
  Uint128 mantissa_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace platform::system
