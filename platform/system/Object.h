#pragma once
// A value of any of the kinds the settings hold, the counterpart of .NET's
// System.Object for them. Null is a value of its own (Null, the variant's first alternative, so a
// default-constructed Object is null). A char is one UTF-16 code unit; a string is UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/system/DateTime.h"
#include "platform/system/Decimal.h"
#include "platform/system/TimeSpan.h"

namespace platform::system {

struct Null {
  friend constexpr bool operator==(Null, Null) noexcept { return true; }
};

using Object = std::variant<Null, std::string, bool, char16_t, std::int8_t, std::uint8_t,
                            std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t,
                            std::uint64_t, float, double, Decimal, DateTime, TimeSpan>;

inline bool IsNull(const Object& value) noexcept {
  return std::holds_alternative<Null>(value);
}

// The full name .NET gives a value kind ("System.Int32"); empty for Null.
template <typename T>
constexpr std::string_view TypeNameOf() {
  if constexpr (std::is_same_v<T, std::string>)
    return "System.String";
  else if constexpr (std::is_same_v<T, bool>)
    return "System.Boolean";
  else if constexpr (std::is_same_v<T, char16_t>)
    return "System.Char";
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return "System.SByte";
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return "System.Byte";
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return "System.Int16";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "System.UInt16";
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return "System.Int32";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "System.UInt32";
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return "System.Int64";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "System.UInt64";
  else if constexpr (std::is_same_v<T, float>)
    return "System.Single";
  else if constexpr (std::is_same_v<T, double>)
    return "System.Double";
  else if constexpr (std::is_same_v<T, Decimal>)
    return "System.Decimal";
  else if constexpr (std::is_same_v<T, DateTime>)
    return "System.DateTime";
  else if constexpr (std::is_same_v<T, TimeSpan>)
    return "System.TimeSpan";
  else
    return "";
}

std::string_view TypeNameOf(const Object& value);

}  // namespace platform::system
