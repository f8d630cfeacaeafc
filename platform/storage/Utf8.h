#pragma once
// The strict UTF-8 the binary format carries its strings and chars in: no overlong forms, no
// surrogate code points, nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::storage::nrbf {

bool IsValidUtf8(std::string_view text);
// The UTF-8 bytes of one UTF-16 code unit; nullopt for a surrogate, which has none on its own.
std::optional<std::string> EncodeChar(char16_t unit);
// The number of bytes (1-4) the sequence that starts with this byte takes; 0 when no valid
// sequence starts with it.
std::size_t SequenceLength(unsigned char lead);

}  // namespace platform::storage::nrbf
