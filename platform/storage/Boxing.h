#pragma once
// How an object of a C++ type becomes the root of a serialized graph and comes back from one,
// as boxing and unboxing do in .NET. Defined for the settings dictionary
// (std::shared_ptr<ObjectDictionary>, null when empty), text (std::optional<std::string>, null
// when absent) and each value kind of Object. Unboxing asks for the exact stored type: an
// Int32 does not come back as an Int64.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/storage/RootObject.h"
#include "platform/system/Object.h"
#include "platform/system/ObjectDictionary.h"

namespace platform::storage {

template <typename T>
struct Boxing;  // left undefined for the types the store cannot hold

// The value kinds of Object other than null and text.
template <typename T>
concept BoxedValueKind = !std::is_same_v<T, std::string> && !system::TypeNameOf<T>().empty();

template <typename T>
requires BoxedValueKind<T>
struct Boxing<T> {
  static constexpr std::string_view kTypeName = system::TypeNameOf<T>();
  static RootObject Box(const T& value) { return system::Object(value); }
  static T Unbox(RootObject&& root) {
    if (const auto* object = std::get_if<system::Object>(&root)) {
      if (const auto* value = std::get_if<T>(object)) return *value;
    }
    ThrowInvalidCast(root, kTypeName);
  }
};

template <>
struct Boxing<std::optional<std::string>> {
  static constexpr std::string_view kTypeName = "System.String";
  static RootObject Box(const std::optional<std::string>& value) {
    if (!value) return system::Object(system::Null{});
    return system::Object(*value);
  }
  static std::optional<std::string> Unbox(RootObject&& root) {
    if (auto* object = std::get_if<system::Object>(&root)) {
      if (auto* text = std::get_if<std::string>(object)) return std::move(*text);
    }
    ThrowInvalidCast(root, kTypeName);
  }
};

template <>
struct Boxing<std::shared_ptr<system::ObjectDictionary>> {
  static constexpr std::string_view kTypeName = kDictionaryTypeName;
  static RootObject Box(const std::shared_ptr<system::ObjectDictionary>& value) { return value; }
  static std::shared_ptr<system::ObjectDictionary> Unbox(RootObject&& root) {
    if (auto* dictionary = std::get_if<std::shared_ptr<system::ObjectDictionary>>(&root)) {
      return std::move(*dictionary);
    }
    ThrowInvalidCast(root, kTypeName);
  }
};

}  // namespace platform::storage
