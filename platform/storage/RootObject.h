#pragma once
// The root of one serialized object graph as the settings know it: a single value, a settings
// dictionary, or (only when reading) an object of some other type, known by its name alone.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/system/Object.h"
#include "platform/system/ObjectDictionary.h"

namespace platform::storage {

struct ForeignObject {
  std::string typeName;  // reflection form, "System.Collections.Hashtable"
};

using RootObject =
    std::variant<system::Object, std::shared_ptr<system::ObjectDictionary>, ForeignObject>;

inline constexpr std::string_view kDictionaryTypeName =
    "System.Collections.Generic.Dictionary`2[System.String,System.Object]";

// True for a null value and a null dictionary pointer.
bool IsNull(const RootObject& root) noexcept;
// The full type name of the object ("System.Int32"); empty for null.
std::string TypeNameOf(const RootObject& root);
// InvalidCastException "Unable to cast object of type 'A' to type 'B'.", or NullReferenceException
// for a null root, as unboxing a null does.
[[noreturn]] void ThrowInvalidCast(const RootObject& root, std::string_view targetTypeName);

}  // namespace platform::storage
