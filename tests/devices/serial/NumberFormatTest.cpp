#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devices/serial/NumberFormat.h"
#include "tests/devices/serial/LocaleEnvironment.h"

namespace MelvatroKiosk::Serial {
namespace {

using platform::system::Decimal;
using testing::LocaleEnvironment;

constexpr const char* kCommaLocale = "de_DE.UTF-8";

struct Case {
  std::string text;
  std::optional<std::string> value;  // invariant text of the expected Decimal; none: no number
};

// Compares texts and not values, so that the scale counts: 12.30 and 12.3 would be equal as
// numbers. A failed assertion leaves this helper alone, and the caller's loop goes on to the next
// case.
void ExpectParses(const NumberFormat& format, const Case& c) {
  SCOPED_TRACE("\"" + c.text + "\"");
  const std::optional<Decimal> parsed = format.ParseDecimal(c.text);
  ASSERT_EQ(parsed.has_value(), c.value.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->ToString(), *c.value);
}

TEST(NumberFormatTest, ParsesTheWayDotNetsDecimalParserDoes) {
  const NumberFormat invariant;
  for (const Case& c : {
           Case{"12.34", "12.34"},
           Case{"12.30", "12.30"},  // the scale is kept
           Case{" \t12.5\r\n ", "12.5"},
           Case{"+7", "7"},
           Case{"-1.5", "-1.5"},
           Case{"1.5-", "-1.5"},
           Case{"1.5 - ", "-1.5"},
           Case{".5", "0.5"},
           Case{"5.", "5"},
           Case{"1,234.5", "1234.5"},
           Case{"1,2,,34", "1234"},  // group sizes are not checked
           Case{"12,", "12"},
           Case{std::string("3\0\0", 3), "3"},
           Case{"", std::nullopt},
           Case{"-", std::nullopt},
           Case{".", std::nullopt},
           Case{",5", std::nullopt},     // a group separator needs a digit before it
           Case{"1.2,3", std::nullopt},  // and none comes after the decimal separator
           Case{"1.2.3", std::nullopt},
           Case{"1e5", std::nullopt},
           Case{"- 5", std::nullopt},
           Case{"-5-", std::nullopt},
           Case{"5 G", std::nullopt},
           Case{"79228162514264337593543950336", std::nullopt},  // beyond a Decimal
       }) {
    ExpectParses(invariant, c);
  }
}

TEST(NumberFormatTest, UsesTheSeparatorsItIsGiven) {
  const NumberFormat comma(",", ".");
  // The dot is now the group separator and is dropped wherever it stands after a digit, so "12.30"
  // reads as 1230. "1,2,3" has a second decimal separator and is no number.
  for (const Case& c : {Case{"12,34", "12.34"}, Case{"1.234,5", "1234.5"}, Case{"12.30", "1230"},
                        Case{"1,2,3", std::nullopt}}) {
    ExpectParses(comma, c);
  }
  const NumberFormat spaced(",", "\xC2\xA0");  // a no-break space also matches a plain one
  ExpectParses(spaced, Case{"1 234,5", "1234.5"});
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // digits 234 would become part of the last escape.
  ExpectParses(spaced, Case{"1\xC2\xA0"
                            "234",
                            "1234"});
  // With an empty group separator no grouping is accepted, so the comma makes the text invalid.
  const NumberFormat ungrouped(".", "");
  ExpectParses(ungrouped, Case{"1,234", std::nullopt});
}

TEST(NumberFormatTest, FormatsWithTheDecimalSeparatorAndNoGrouping) {
  EXPECT_EQ(NumberFormat().Format(Decimal::Parse("1234.50")), "1234.50");
  EXPECT_EQ(NumberFormat(",", ".").Format(Decimal::Parse("-1234.50")), "-1234,50");
  EXPECT_EQ(NumberFormat(",", ".").Format(Decimal::Parse("12")), "12");
}

TEST(NumberFormatTest, TakesTheLocaleFromTheEnvironment) {
  if (!LocaleEnvironment::Installed(kCommaLocale)) {
    GTEST_SKIP() << "the locale " << kCommaLocale << " is not installed (scripts/setup makes it)";
  }
  // Restores the variables when the test ends, also when an assertion fails. It is created after
  // the skip, as nothing has changed by then.
  LocaleEnvironment environment;
  struct Choice {
    std::optional<std::string> lcAll, lcNumeric, lang;
    const char* decimalSeparator;
  };
  // LC_ALL is asked first, then LC_NUMERIC, then LANG, and an empty value counts as unset: with
  // LC_ALL "" the comma comes from LC_NUMERIC. A name that is not installed still ends the search,
  // so "xx_NOWHERE.UTF-8" gives the dot although LANG names the comma locale.
  for (const Choice& c : {
           Choice{std::nullopt, std::nullopt, std::nullopt, "."},
           Choice{kCommaLocale, "C", "C", ","},
           Choice{"", kCommaLocale, "C", ","},
           Choice{std::nullopt, std::nullopt, kCommaLocale, ","},
           Choice{"C.UTF-8", kCommaLocale, kCommaLocale, "."},
           Choice{"POSIX", std::nullopt, kCommaLocale, "."},
           Choice{"xx_NOWHERE.UTF-8", std::nullopt, kCommaLocale, "."},
       }) {
    environment.Set(c.lcAll, c.lcNumeric, c.lang);
    const NumberFormat format = NumberFormat::Current();
    EXPECT_EQ(format.DecimalSeparator(), c.decimalSeparator)
        << c.lcAll.value_or("-") << " " << c.lcNumeric.value_or("-") << " " << c.lang.value_or("-");
  }
  environment.Set(kCommaLocale, std::nullopt, std::nullopt);
  EXPECT_EQ(NumberFormat::Current().GroupSeparator(), ".");
  environment.Set(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(NumberFormat::Current().GroupSeparator(), ",");
}

}  // namespace
}  // namespace MelvatroKiosk::Serial
