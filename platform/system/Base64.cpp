/*
 * Converts between bytes and Base64 text, three bytes to four characters. Both directions collect
 * 24 bits in an integer and take them out again in pieces of 6 or 8 bits. Decoding looks each
 * character up in a table built at compile time, skips white space, and throws FormatException for
 * malformed text, giving the position where one character is to blame.
 */
#include "platform/system/Base64.h"

#include <array>

#include "platform/system/Errors.h"

namespace platform::system {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kSkip = -2;
constexpr int kInvalid = -1;

// Maps every byte value to its 6-bit value, kSkip or kInvalid. The padding sign is not in the
// alphabet, so it stays kInvalid and the decoder has to test for it separately.
constexpr std::array<int, 256> MakeValues() {
  std::array<int, 256> values{};
  for (auto& value : values) value = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  for (const char space : {' ', '\t', '\r', '\n'})
    values[static_cast<unsigned char>(space)] = kSkip;
  return values;
}

constexpr std::array<int, 256> kValues = MakeValues();

[[noreturn]] void Invalid(const std::string& why) {
  throw FormatException("The input is not valid Base64 text: " + why + ".");
}

}  // namespace

std::string ToBase64String(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // One or two bytes remain, and the missing low bits are zero. The single byte 4D gives the
    // 6-bit values 19 and 16, so the text is "TQ==".
    const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::vector<std::uint8_t> FromBase64String(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int inGroup = 0;  // characters of the current group of four, padding included
  int padding = 0;  // "=" seen so far; only more padding and white space may follow one
  std::size_t position = 0;
  for (const char c : text) {
    // Counted from 1 and before white space is skipped, so that error messages point into the text
    // as given.
    ++position;
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value == kSkip) continue;
    if (c == '=') {
      // Padding fills the last one or two places of the final group.
      if (inGroup < 2 || ++padding > 2) {
        Invalid("misplaced padding at position " + std::to_string(position));
      }
      ++inGroup;
    } else if (value == kInvalid) {
      Invalid("a character outside the Base64 alphabet at position " + std::to_string(position));
    } else {
      if (padding > 0) Invalid("data after the padding at position " + std::to_string(position));
      group = (group << 6) | static_cast<std::uint32_t>(value);
      ++inGroup;
    }
    if (inGroup == 4) {
      // Padding added no bits, so the group is moved up to its full 24-bit position first. For
      // "TQ==" it holds 0x4D0, and the shift by 12 gives 0x4D0000, whose top byte is 4D.
      group <<= 6 * padding;
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      inGroup = 0;
      if (padding > 0) padding = 3;  // the text must end here
    }
  }
  // A group was begun but not completed, as in "TQ=". Empty text never starts one and decodes to
  // no bytes.
  if (inGroup != 0) Invalid("its length is not a multiple of 4");
  return bytes;
}

}  // namespace platform::system
