#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ui {

// A virtual-key code numbered as the Windows Runtime's VirtualKey (letters 65-90, digits 48-57).
enum class VirtualKey : std::int32_t {};

// The name of the Windows Runtime's VirtualKey enumeration member with this value ("A",
// "Number1", "Shift", "NumberPad0"), or none when no member has it (189, 221, ...).
std::optional<std::string_view> GetVirtualKeyName(VirtualKey key);

}  // namespace platform::ui
