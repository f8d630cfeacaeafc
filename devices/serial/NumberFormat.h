#pragma once
// The number format of the user's current locale, as far as a weight needs it: reading a
// decimal number the way .NET's Decimal.Parse reads it under that locale,
// and writing one back.

#include <optional>
#include <string>
#include <string_view>

#include "platform/system/Decimal.h"

namespace MelvatroKiosk::Serial {

class NumberFormat {
 public:
  // The invariant format: decimal separator ".", group separator ",".
  NumberFormat() = default;
  NumberFormat(std::string decimalSeparator, std::string groupSeparator);

  // The format of the locale named by the first of LC_ALL, LC_NUMERIC and LANG that is set and
  // not empty, read from the environment as it is now. No name, "C", "POSIX" or a locale that
  // is not installed give the invariant format.
  static NumberFormat Current();

  const std::string& DecimalSeparator() const { return decimalSeparator_; }
  const std::string& GroupSeparator() const { return groupSeparator_; }

  // A decimal number with white space before and after it, a sign before or after its
  // digits, group separators anywhere among the integer digits after the first one, at most
  // one decimal separator and no exponent. No value when the text is not such a number or
  // the number does not fit a Decimal.
  std::optional<platform::system::Decimal> ParseDecimal(std::string_view text) const;

  // All the number's digits with this decimal separator and no grouping ("12.30", "-0,5").
  std::string Format(const platform::system::Decimal& value) const;

 private:
  std::string decimalSeparator_ = ".";
  std::string groupSeparator_ = ",";
};

}  // namespace MelvatroKiosk::Serial
