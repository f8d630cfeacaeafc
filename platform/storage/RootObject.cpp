/*
 * Answers questions about a deserialized root whichever alternative the variant holds: whether it
 * is null, what its type is called, and which exception a failed cast deserves. IsNull comes first
 * in the other two functions, because a null root has no type name to report.
 */
#include "platform/storage/RootObject.h"

#include "platform/system/Errors.h"

namespace platform::storage {

bool IsNull(const RootObject& root) noexcept {
  if (const auto* value = std::get_if<system::Object>(&root)) return system::IsNull(*value);
  if (const auto* dictionary = std::get_if<std::shared_ptr<system::ObjectDictionary>>(&root)) {
    return *dictionary == nullptr;
  }
  // A ForeignObject stands for an object that exists, so it is never null.
  return false;
}

std::string TypeNameOf(const RootObject& root) {
  if (IsNull(root)) return {};
  if (const auto* value = std::get_if<system::Object>(&root)) {
    return std::string(system::TypeNameOf(*value));
  }
  if (const auto* foreign = std::get_if<ForeignObject>(&root)) return foreign->typeName;
  // Only a dictionary pointer that is not null can get this far.
  return std::string(kDictionaryTypeName);
}

void ThrowInvalidCast(const RootObject& root, std::string_view targetTypeName) {
  if (IsNull(root)) throw system::NullReferenceException();
  throw system::InvalidCastException("Unable to cast object of type '" + TypeNameOf(root) +
                                     "' to type '" + std::string(targetTypeName) + "'.");
}

}  // namespace platform::storage
