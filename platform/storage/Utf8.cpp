/*
 * Checks UTF-8 text and encodes single UTF-16 units under the same rules. IsValidUtf8 walks the
 * text one sequence at a time, using SequenceLength to learn from the lead byte how far to step.
 */
#include "platform/storage/Utf8.h"

namespace platform::storage::nrbf {

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. Continuation bytes
  // (80 to BF) and leads above F4 fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceLength(lead);
    // The length check must precede the loop below, which reads the continuation bytes. A length
    // of 0 would also stop the walk from advancing.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    // Some lead bytes restrict the second byte further. For example, ED A0 80 would decode to the
    // surrogate U+D800, and F4 90 80 80 to U+110000.
    if (length >= 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xE0 && second < 0xA0) return false;   // overlong
      if (lead == 0xED && second >= 0xA0) return false;  // surrogate
      if (lead == 0xF0 && second < 0x90) return false;   // overlong
      if (lead == 0xF4 && second >= 0x90) return false;  // above U+10FFFF
    }
    i += length;
  }
  return true;
}

std::optional<std::string> EncodeChar(char16_t unit) {
  const unsigned code = unit;
  if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
  std::string bytes;
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // The 16 bits are split 4, 6 and 6: U+20AC becomes E2 82 AC.
    bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return bytes;
}

}  // namespace platform::storage::nrbf
