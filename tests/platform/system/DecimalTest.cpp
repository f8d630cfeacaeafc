/*
 * Tests a decimal number kept as a 96-bit whole number with a scale and a sign, from text, from
 * raw words and from integers. The scale survives parsing and printing but plays no part in
 * equality.
 */
#include <gtest/gtest.h>

#include "platform/system/Decimal.h"
#include "platform/system/Errors.h"

namespace platform::system {
namespace {

TEST(DecimalTest, ParseKeepsDigitsAndScale) {
  struct Case {
    const char* text;
    const char* printed;
    int scale;
  };
  // Trailing zeros are kept, a missing leading zero is added, and zero loses its minus sign. The
  // long number is 2^96 - 1, the largest that fits.
  for (const Case& c :
       {Case{"12.30", "12.30", 2}, Case{"-0.5", "-0.5", 1}, Case{"+7", "7", 0},
        Case{"0.000", "0.000", 3}, Case{"-0", "0", 0}, Case{".5", "0.5", 1},
        Case{"79228162514264337593543950335", "79228162514264337593543950335", 0}}) {
    SCOPED_TRACE(c.text);
    const Decimal value = Decimal::Parse(c.text);
    EXPECT_EQ(value.ToString(), c.printed);
    EXPECT_EQ(value.Scale(), c.scale);
  }
}

TEST(DecimalTest, ParseRejectsWhatIsNotADecimal) {
  // The last text is 2^96. Digits before the point cannot be rounded away, so it is refused,
  // unlike surplus fraction digits.
  for (const char* text :
       {"", "-", ".", "1.2.3", "1e5", " 1", "12kg", "79228162514264337593543950336"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::TryParse(text).has_value());
  }
  EXPECT_THROW(Decimal::Parse("abc"), FormatException);
}

TEST(DecimalTest, FractionDigitsBeyondCapacityAreRounded) {
  // At most 28 fraction digits are kept; the final 9 rounds the 8 before it up to 9.
  EXPECT_EQ(Decimal::Parse("0.12345678901234567890123456789").ToString(),
            "0.1234567890123456789012345679");
  EXPECT_EQ(Decimal::Parse("1.00000000000000000000000000004").Scale(), 28);
}

TEST(DecimalTest, EqualityIgnoresScale) {
  EXPECT_EQ(Decimal::Parse("12.30"), Decimal::Parse("12.3"));
  EXPECT_EQ(Decimal::Parse("0"), Decimal::Parse("-0.00"));
  EXPECT_FALSE(Decimal::Parse("1") == Decimal::Parse("-1"));
  // Scales are brought in line before comparing: 1.1 counts as 110 hundredths against 101.
  EXPECT_FALSE(Decimal::Parse("1.01") == Decimal::Parse("1.1"));
}

TEST(DecimalTest, BitsRoundTrip) {
  // Has enough digits to fill all three words, so a mix-up of Low, Mid and High would show.
  const Decimal value = Decimal::Parse("-123456789012345678901234.5678");
  const Decimal back = Decimal::FromBits(value.Low(), value.Mid(), value.High(), value.Flags());
  EXPECT_EQ(back.ToString(), value.ToString());
  // A scale of 29 is one too many, and the next line sets a flag bit that belongs to neither scale
  // nor sign.
  EXPECT_THROW(Decimal::FromBits(1, 0, 0, 29u << 16), OverflowException);
  EXPECT_THROW(Decimal::FromBits(1, 0, 0, 1u), OverflowException);
  // The magnitude of INT64_MIN does not fit in an int64, so a plain negation would overflow.
  EXPECT_EQ(Decimal::FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
}

TEST(DecimalTest, SeparatorIsTheCallers) {
  EXPECT_EQ(Decimal::Parse("12.34").ToString(','), "12,34");
}

}  // namespace
}  // namespace platform::system
