/*
 * Builds, parses, prints and compares decimals held as a mantissa, a scale and a sign. The
 * factories and the parser all end in the checking constructor, which enforces the 96-bit and
 * scale limits. Trailing zeros stay in the stored value; comparison strips them from copies, so
 * printing still shows the original scale.
 */
#include "platform/system/Decimal.h"

#include <algorithm>

#include "platform/system/Errors.h"

namespace platform::system {

namespace {
using u128 = Uint128;
constexpr u128 kMaxMantissa = (static_cast<u128>(1) << 96) - 1;

// Strips trailing decimal zeros so that equal values compare equal whatever their scale.
void Normalize(u128& mantissa, int& scale) {
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
}
}  // namespace

Decimal::Decimal(u128 mantissa, int scale, bool negative)
    : mantissa_(mantissa), scale_(static_cast<std::uint8_t>(scale)), negative_(negative) {
  // The test reads the int parameter, not the member already narrowed to a byte; a scale of 256
  // would be stored as 0 and pass.
  if (mantissa > kMaxMantissa || scale < 0 || scale > kMaxScale) {
    throw OverflowException("Value was either too large or too small for a Decimal.");
  }
}

Decimal Decimal::FromInt64(std::int64_t value) {
  const bool negative = value < 0;
  // Negating the smallest int64 directly would overflow. Adding 1 first keeps the negation in
  // range, and the final + 1 in 128 bits gives 2^63.
  const u128 magnitude = negative ? static_cast<u128>(-(value + 1)) + 1 : static_cast<u128>(value);
  return Decimal(magnitude, 0, negative);
}

Decimal Decimal::FromBits(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                          std::uint32_t flags) {
  const int scale = static_cast<int>((flags >> 16) & 0xFF);
  // The mask covers bits 0-15 and 24-30, which must be zero; only the scale byte and the sign bit
  // may be set.
  if ((flags & 0x7F00FFFFu) != 0 || scale > kMaxScale) {
    throw OverflowException(
        "Decimal byte array constructor requires an array of length four "
        "containing valid decimal bytes.");
  }
  const u128 mantissa = (static_cast<u128>(hi) << 64) | (static_cast<u128>(mid) << 32) | lo;
  return Decimal(mantissa, scale, (flags & 0x80000000u) != 0);
}

std::uint32_t Decimal::Flags() const noexcept {
  return (static_cast<std::uint32_t>(scale_) << 16) | (negative_ ? 0x80000000u : 0u);
}

// Reads one character at a time, growing the mantissa and counting fraction digits as the scale.
// "5." and ".5" are accepted, while a lone sign or point gives no value.
std::optional<Decimal> Decimal::TryParse(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  u128 mantissa = 0;
  int scale = 0;
  bool anyDigit = false;
  bool inFraction = false;
  bool dropping = false;  // digits beyond what the mantissa and scale can hold
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Once a digit has been dropped, later ones are still checked for being digits but no longer
    // change the value, so the first dropped digit alone decides the rounding.
    if (dropping) continue;
    // The division rounds down, so this holds exactly when mantissa * 10 + digit stays within 96
    // bits.
    const bool fits = mantissa <= (kMaxMantissa - digit) / 10 && (!inFraction || scale < kMaxScale);
    if (fits) {
      mantissa = mantissa * 10 + digit;
      if (inFraction) ++scale;
      continue;
    }
    if (!inFraction) return std::nullopt;  // the integer part itself is too large
    if (digit >= 5) {
      if (mantissa == kMaxMantissa) return std::nullopt;
      ++mantissa;
    }
    dropping = true;
  }
  if (!anyDigit) return std::nullopt;
  return Decimal(mantissa, scale, negative);
}

Decimal Decimal::Parse(std::string_view text) {
  if (auto value = TryParse(text)) return *value;
  throw FormatException("The input string '" + std::string(text) +
                        "' was not in a correct format.");
}

// Collects digits from the lowest up and pads with zeros until one stands before the separator.
// Mantissa 5 with scale 2 becomes "5", "500", reversed "005", then "0.05".
std::string Decimal::ToString(char decimalSeparator) const {
  std::string digits;
  u128 rest = mantissa_;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(rest % 10)));
    rest /= 10;
  } while (rest != 0);
  while (digits.size() <= scale_) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  if (scale_ > 0) digits.insert(digits.end() - scale_, decimalSeparator);
  if (negative_ && mantissa_ != 0) digits.insert(digits.begin(), '-');
  return digits;
}

bool operator==(const Decimal& a, const Decimal& b) noexcept {
  // Zeros are equal whatever their sign or scale, so this must come before the sign test.
  if (a.mantissa_ == 0 && b.mantissa_ == 0) return true;
  if (a.negative_ != b.negative_) return false;
  u128 ma = a.mantissa_, mb = b.mantissa_;
  int sa = a.scale_, sb = b.scale_;
  Normalize(ma, sa);
  Normalize(mb, sb);
  return ma == mb && sa == sb;
}

}  // namespace platform::system
