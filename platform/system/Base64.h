#pragma once
// Standard Base64 (RFC 4648 section 4): the alphabet A-Z a-z 0-9 + /, "=" padding.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

// No line breaks, padded to a multiple of 4 characters.
std::string ToBase64String(std::span<const std::uint8_t> bytes);

// Spaces, tabs, carriage returns and line feeds between the characters are skipped, as the
// original platform's decoder does, so line-wrapped Base64 decodes. Any other character
// outside the alphabet, a length (white space aside) that is not a multiple of 4, or padding
// anywhere but at the end raises a FormatException.
std::vector<std::uint8_t> FromBase64String(std::string_view text);

}  // namespace platform::system
