#include "devices/serial/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <utility>

namespace MelvatroKiosk::Serial {

namespace {

using platform::system::Decimal;

bool IsWhite(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Consumes the separator at pos. As in .NET's decimal parser, a no-break space in the separator
// also matches a plain space; an empty separator matches nothing.
bool Match(std::string_view text, std::size_t& pos, std::string_view separator) {
  constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  if (separator.empty()) return false;
  // Advances a copy, so a failed match leaves pos where it was and the caller can try another
  // separator there.
  std::size_t at = pos;
  for (std::size_t i = 0; i < separator.size();) {
    if (at < text.size() && text[at] == separator[i]) {
      ++at;
      ++i;
    } else if (at < text.size() && text[at] == ' ' &&
               separator.substr(i, kNoBreakSpace.size()) == kNoBreakSpace) {
      // One text byte stands for the two bytes of the no-break space here, so the two positions
      // advance by different amounts.
      ++at;
      i += kNoBreakSpace.size();
    } else {
      return false;
    }
  }
  pos = at;
  return true;
}

bool MatchSign(std::string_view text, std::size_t& pos, bool& negative) {
  if (pos >= text.size() || (text[pos] != '-' && text[pos] != '+')) return false;
  negative = text[pos] == '-';
  ++pos;
  return true;
}

std::string LocaleName() {
  // POSIX precedence: LC_ALL overrides LC_NUMERIC, which overrides LANG. An empty variable counts
  // as unset.
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool IsInvariant(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") ||
         name.starts_with("POSIX.");
}

}  // namespace

NumberFormat::NumberFormat(std::string decimalSeparator, std::string groupSeparator)
    : decimalSeparator_(std::move(decimalSeparator)), groupSeparator_(std::move(groupSeparator)) {}

NumberFormat NumberFormat::Current() {
  const std::string name = LocaleName();
  if (IsInvariant(name)) return {};
  // A locale object of our own: the process's locale (setlocale) stays as it is.
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t{});
  if (locale == locale_t{}) return {};
  // The strings nl_langinfo_l returns belong to the locale object, so they must be copied into the
  // format before freelocale.
  NumberFormat format(::nl_langinfo_l(RADIXCHAR, locale), ::nl_langinfo_l(THOUSEP, locale));
  ::freelocale(locale);
  return format;
}

std::optional<Decimal> NumberFormat::ParseDecimal(std::string_view text) const {
  std::size_t pos = 0;
  bool negative = false;
  while (pos < text.size() && IsWhite(text[pos])) ++pos;
  // Remembered so that a second sign after the digits stays unread: "-5-" gives no value.
  bool signSeen = MatchSign(text, pos, negative);

  std::string invariant;  // the digits, with "." for the decimal separator
  bool anyDigit = false;
  bool inFraction = false;
  // With "," as decimal and "." as group separator, "1.234,50" becomes "1234.50". The decimal
  // separator is tried first, so it wins if both are the same. Once in the fraction neither
  // separator matches, and the loop ends there.
  for (;;) {
    if (pos < text.size() && IsDigit(text[pos])) {
      invariant += text[pos++];
      anyDigit = true;
    } else if (!inFraction && Match(text, pos, decimalSeparator_)) {
      invariant += '.';
      inFraction = true;
    } else if (anyDigit && !inFraction && Match(text, pos, groupSeparator_)) {
      // group sizes are not checked
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;

  // White space and one late sign may come in either order, so "5 -" and "5- " both read as -5.
  for (;;) {
    if (pos < text.size() && IsWhite(text[pos])) {
      ++pos;
    } else if (!signSeen && MatchSign(text, pos, negative)) {
      signSeen = true;
    } else {
      break;
    }
  }
  // Trailing NUL characters are allowed, as .NET's decimal parser allows them.
  while (pos < text.size() && text[pos] == '\0') ++pos;
  // Unread text, such as the "g" of "5g", rejects the whole input instead of yielding a partial
  // number.
  if (pos != text.size()) return std::nullopt;
  return Decimal::TryParse((negative ? "-" : "") + invariant);
}

std::string NumberFormat::Format(const Decimal& value) const {
  std::string text = value.ToString('.');
  if (const auto point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, decimalSeparator_);
  }
  return text;
}

}  // namespace MelvatroKiosk::Serial
