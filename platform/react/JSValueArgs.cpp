/*
 * Converts whatever kind of value the reader stands on into the C++ type a method parameter wants,
 * and passes results on to the writer. Both integer overloads go through ReadAsInt64 and differ
 * only in the final narrowing; the list overload reads its items through the text overload. A kind
 * with no conversion to the wanted type is no error: SkipValue walks past it, which keeps the
 * reader in step for the arguments that follow, and the result is zero, false or empty.
 */
#include "platform/react/JSValueArgs.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace platform::react {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// The range is tested before the cast because converting a double outside the 64-bit range is
// undefined behaviour. The bound is 2^63, which a double holds exactly, while kInt64Max has no
// exact double.
std::int64_t TruncateSaturating(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (value >= kTwoTo63) return kInt64Max;
  if (value <= -kTwoTo63) return kInt64Min;
  return static_cast<std::int64_t>(value);
}

// Returns a view into the caller's characters, not a copy, so it lasts only as long as they do.
std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// White space around, at most one sign, then decimal digits only; 0 otherwise. Beyond the
// 64-bit range the value saturates, as a number would.
std::int64_t ParseWholeNumber(std::string_view text) {
  text = TrimSpace(text);
  bool negative = false;
  // Just one sign is taken off: in "+-5" the minus reaches the digit loop and the result is 0.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks that the next step fits before computing it: 1844674407370955161 may take a 5, giving
    // 18446744073709551615, but not a 6. The loop runs on after an overflow so that a later
    // non-digit still gives 0.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  constexpr auto kMaxMagnitude = static_cast<std::uint64_t>(kInt64Max);
  if (negative) {
    // The negative range reaches one further than the positive one. A magnitude of exactly 2^63 is
    // returned as kInt64Min directly, since it has no positive 64-bit form to negate.
    if (overflow || magnitude > kMaxMagnitude + 1) return kInt64Min;
    return magnitude == kMaxMagnitude + 1 ? kInt64Min : -static_cast<std::int64_t>(magnitude);
  }
  if (overflow || magnitude > kMaxMagnitude) return kInt64Max;
  return static_cast<std::int64_t>(magnitude);
}

std::int64_t ReadAsInt64(IJSValueReader& reader) {
  switch (reader.ValueType()) {
    case JSValueType::Int64:
      return reader.GetInt64();
    case JSValueType::Double:
      return TruncateSaturating(reader.GetDouble());
    case JSValueType::String:
      return ParseWholeNumber(reader.GetString());
    case JSValueType::Boolean:
      return reader.GetBoolean() ? 1 : 0;
    default:
      SkipValue(reader);
      return 0;
  }
}

// Number::toString of JavaScript: the shortest digits that read back as the same double, in
// plain notation for decimal exponents from -6 to 20 and in exponent notation beyond.
std::string JavaScriptNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Also catches negative zero, which JavaScript prints without its sign.
  if (value == 0) return "0";
  std::string sign = value < 0 ? "-" : "";
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that round-trip. 1500 becomes
  // "1.5e+03", so digits is "15" and exponent is 3.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const auto exponentText = text.substr(e + 1);
  // from_chars takes a minus but no leading plus, so the plus is stepped over.
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // value = 0.digits * 10^n
  // Whole numbers: 1500 has k = 2 and n = 4, so two zeros are added.
  if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) {
    return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." +
           digits.substr(static_cast<std::size_t>(n));
  }
  // Small fractions: 0.00001 has n = -4, so four zeros precede the 1. For 1e-7 n is -6 and the
  // exponent form below applies.
  if (-6 < n && n <= 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  const std::string exponentPart = (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
  if (k == 1) return sign + digits + exponentPart;
  return sign + digits.substr(0, 1) + "." + digits.substr(1) + exponentPart;
}

}  // namespace

// A scalar needs no call, since asking for the next item moves past it. An array has to be walked
// to its end, or the caller's next GetNextArrayItem would enter it instead of moving on to the
// item after it.
void SkipValue(IJSValueReader& reader) {
  switch (reader.ValueType()) {
    case JSValueType::Array:
      while (reader.GetNextArrayItem()) SkipValue(reader);
      return;
    case JSValueType::Object: {
      std::string name;
      while (reader.GetNextObjectProperty(name)) SkipValue(reader);
      return;
    }
    default:
      return;
  }
}

void ReadValue(IJSValueReader& reader, std::int32_t& value) {
  // 4294967297 gives 1; 1e30 saturates to kInt64Max first, whose low 32 bits give -1.
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadAsInt64(reader)));
}

void ReadValue(IJSValueReader& reader, std::int64_t& value) {
  value = ReadAsInt64(reader);
}

void ReadValue(IJSValueReader& reader, double& value) {
  switch (reader.ValueType()) {
    case JSValueType::Int64:
      value = static_cast<double>(reader.GetInt64());
      return;
    case JSValueType::Double:
      value = reader.GetDouble();
      return;
    case JSValueType::Boolean:
      value = reader.GetBoolean() ? 1 : 0;
      return;
    case JSValueType::String: {
      const auto text = TrimSpace(reader.GetString());
      double parsed = 0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
      value = result.ec == std::errc{} && result.ptr == text.data() + text.size() ? parsed : 0;
      return;
    }
    default:
      SkipValue(reader);
      value = 0;
  }
}

void ReadValue(IJSValueReader& reader, bool& value) {
  switch (reader.ValueType()) {
    case JSValueType::Boolean:
      value = reader.GetBoolean();
      return;
    case JSValueType::Int64:
      value = reader.GetInt64() != 0;
      return;
    case JSValueType::Double:
      value = reader.GetDouble() != 0;
      return;
    case JSValueType::String:
      value = !reader.GetString().empty();
      return;
    default:
      SkipValue(reader);
      value = false;
  }
}

// Each path stores a text, so null cannot be told from an empty string afterwards.
void ReadValue(IJSValueReader& reader, OptionalText& value) {
  switch (reader.ValueType()) {
    case JSValueType::String:
      value = reader.GetString();
      return;
    case JSValueType::Boolean:
      value = reader.GetBoolean() ? "true" : "false";
      return;
    case JSValueType::Int64:
      value = std::to_string(reader.GetInt64());
      return;
    case JSValueType::Double:
      value = JavaScriptNumberText(reader.GetDouble());
      return;
    default:
      SkipValue(reader);
      value = std::string{};
  }
}

void ReadValue(IJSValueReader& reader, OptionalTextList& value) {
  // Set before the kind is checked, so a value that is no array gives an empty list rather than
  // none, and items from an earlier read are dropped.
  value.emplace();
  if (reader.ValueType() != JSValueType::Array) return SkipValue(reader);
  while (reader.GetNextArrayItem()) {
    OptionalText item;
    ReadValue(reader, item);
    value->push_back(std::move(item));
  }
}

void WriteValue(IJSValueWriter& writer, std::int32_t value) {
  writer.WriteInt64(value);
}
void WriteValue(IJSValueWriter& writer, std::int64_t value) {
  writer.WriteInt64(value);
}
void WriteValue(IJSValueWriter& writer, double value) {
  writer.WriteDouble(value);
}
void WriteValue(IJSValueWriter& writer, bool value) {
  writer.WriteBoolean(value);
}
void WriteValue(IJSValueWriter& writer, const std::string& value) {
  writer.WriteString(value);
}
// Without this overload a string literal would pick the header's template and end up in the
// serializer registry. The pointer must not be null, as a std::string is built from it.
void WriteValue(IJSValueWriter& writer, const char* value) {
  writer.WriteString(value);
}

}  // namespace platform::react
