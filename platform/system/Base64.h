#pragma once
// Standard Base64 (RFC 4648 section 4): the alphabet A-Z a-z 0-9 + /, "=" padding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

// No line breaks, padded to a multiple of 4 characters.
std::string ToBase64String(std::span<const std::uint8_t> bytes);

// Spaces, tabs, carriage returns and line feeds between the characters are skipped, as .NET's
// Convert.FromBase64String does, so line-wrapped Base64 decodes. Any other character
// outside the alphabet, a length (white space aside) that is not a multiple of 4, or padding
// anywhere but at the end raises a FormatException.
std::vector<std::uint8_t> FromBase64String(std::string_view text);

// How many bytes `text` decodes to; checks it as FromBase64String does, with the same
// FormatException, and decodes nothing.
std::size_t Base64DecodedLength(std::string_view text);

// Decodes a text that Base64DecodedLength accepted, a part at a time, so that its bytes need
// not be held whole. The text must outlive the decoder.
class Base64Decoder {
 public:
  explicit Base64Decoder(std::string_view text) noexcept : text_(text) {}

  // Decodes the next bytes into `out`; returns how many, fewer than fit only at the end.
  std::size_t Read(std::span<std::uint8_t> out);

 private:
  std::string_view text_;
  std::size_t at_ = 0;            // the next character to decode
  std::uint8_t pending_[3] = {};  // a group's bytes that did not fit the last `out`
  std::size_t pendingAt_ = 0;
  std::size_t pendingEnd_ = 0;
};

}  // namespace platform::system
