/*
 * Translates between three views of a primitive: its code on the wire, the alternative held by a
 * system::Object, and its .NET class name. A wire code comes in through ValuePrimitiveType, which
 * screens it before it becomes an enumerator, while PrimitiveTypeOf starts from a value in memory.
 * Both answer with nullopt when there is no match, so callers must test the result before using
 * it. The functions keep no state and can be called in any order.
 */
#include "platform/storage/NrbfTypes.h"

#include <type_traits>

namespace platform::storage::nrbf {

std::optional<PrimitiveType> ValuePrimitiveType(std::uint8_t code) {
  // Code 4 is a gap in the enumeration, between Char (3) and Decimal (5), and 17 and 18 are Null
  // and String. So 8 gives Int32, while 0, 4, 17 and 200 give nullopt.
  if (code < 1 || code > 16 || code == 4) return std::nullopt;
  return static_cast<PrimitiveType>(code);
}

std::optional<PrimitiveType> PrimitiveTypeOf(const system::Object& value) {
  return std::visit(
      [](const auto& v) -> std::optional<PrimitiveType> {
        using T = std::decay_t<decltype(v)>;
        // Each test asks for the exact type, with no conversion: an int8_t gives SByte and a
        // uint8_t gives Byte. An alternative without a branch ends in the final else, as null and
        // strings do.
        if constexpr (std::is_same_v<T, bool>)
          return PrimitiveType::Boolean;
        else if constexpr (std::is_same_v<T, std::uint8_t>)
          return PrimitiveType::Byte;
        else if constexpr (std::is_same_v<T, char16_t>)
          return PrimitiveType::Char;
        else if constexpr (std::is_same_v<T, system::Decimal>)
          return PrimitiveType::Decimal;
        else if constexpr (std::is_same_v<T, double>)
          return PrimitiveType::Double;
        else if constexpr (std::is_same_v<T, std::int16_t>)
          return PrimitiveType::Int16;
        else if constexpr (std::is_same_v<T, std::int32_t>)
          return PrimitiveType::Int32;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return PrimitiveType::Int64;
        else if constexpr (std::is_same_v<T, std::int8_t>)
          return PrimitiveType::SByte;
        else if constexpr (std::is_same_v<T, float>)
          return PrimitiveType::Single;
        else if constexpr (std::is_same_v<T, system::TimeSpan>)
          return PrimitiveType::TimeSpan;
        else if constexpr (std::is_same_v<T, system::DateTime>)
          return PrimitiveType::DateTime;
        else if constexpr (std::is_same_v<T, std::uint16_t>)
          return PrimitiveType::UInt16;
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          return PrimitiveType::UInt32;
        else if constexpr (std::is_same_v<T, std::uint64_t>)
          return PrimitiveType::UInt64;
        else
          return std::nullopt;
      },
      value);
}

std::string_view SystemTypeName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
      return "System.Boolean";
    case PrimitiveType::Byte:
      return "System.Byte";
    case PrimitiveType::Char:
      return "System.Char";
    case PrimitiveType::Decimal:
      return "System.Decimal";
    case PrimitiveType::Double:
      return "System.Double";
    case PrimitiveType::Int16:
      return "System.Int16";
    case PrimitiveType::Int32:
      return "System.Int32";
    case PrimitiveType::Int64:
      return "System.Int64";
    case PrimitiveType::SByte:
      return "System.SByte";
    case PrimitiveType::Single:
      return "System.Single";
    case PrimitiveType::TimeSpan:
      return "System.TimeSpan";
    case PrimitiveType::DateTime:
      return "System.DateTime";
    case PrimitiveType::UInt16:
      return "System.UInt16";
    case PrimitiveType::UInt32:
      return "System.UInt32";
    case PrimitiveType::UInt64:
      return "System.UInt64";
    // Null has no class of its own, so it shares the name of the base class.
    case PrimitiveType::Null:
      return "System.Object";
    case PrimitiveType::String:
      return "System.String";
  }
  // Reached only when the argument holds a number that matches no enumerator, which a cast can
  // produce.
  return "System.Object";
}

}  // namespace platform::storage::nrbf
