/*
 * Finds a value's type name from the alternative its variant currently holds.
 */
#include "platform/system/Object.h"

namespace platform::system {

std::string_view TypeNameOf(const Object& value) {
  return std::visit([](const auto& v) { return TypeNameOf<std::decay_t<decltype(v)>>(); }, value);
}

}  // namespace platform::system
