#include "platform/ui/TerminalKeyDecoder.h"

#include <optional>

namespace platform::ui {

namespace {

constexpr VirtualKey Key(int value) {
  return static_cast<VirtualKey>(value);
}

std::optional<VirtualKey> KeyOfCharacter(unsigned char c) {
  // Lower case folds onto the upper-case codes: 'q' is 113 - 97 + 65 = 81, the same as 'Q'.
  if (c >= 'a' && c <= 'z') return Key(c - 'a' + 65);
  if (c >= 'A' && c <= 'Z') return Key(c);
  if (c >= '0' && c <= '9') return Key(c);
  switch (c) {
    case '\r':
    case '\n':
      return Key(13);  // Enter
    case '\t':
      return Key(9);  // Tab
    case 0x7f:
    case 0x08:
      return Key(8);  // Back
    case ' ':
      return Key(32);  // Space
    // From here on, shifted digits give the digit's key by the US layout: '(' is typed with 9,
    // whose code is 57. On another layout the physical key may differ.
    case ')':
      return Key(48);
    case '!':
      return Key(49);
    case '@':
      return Key(50);
    case '#':
      return Key(51);
    case '$':
      return Key(52);
    case '%':
      return Key(53);
    case '^':
      return Key(54);
    case '&':
      return Key(55);
    case '*':
      return Key(56);
    case '(':
      return Key(57);
    case ';':
    case ':':
      return Key(186);
    case '=':
    case '+':
      return Key(187);
    case ',':
    case '<':
      return Key(188);
    case '-':
    case '_':
      return Key(189);
    case '.':
    case '>':
      return Key(190);
    case '/':
    case '?':
      return Key(191);
    case '`':
    case '~':
      return Key(192);
    case '[':
    case '{':
      return Key(219);
    case '\\':
    case '|':
      return Key(220);
    case ']':
    case '}':
      return Key(221);
    case '\'':
    case '"':
      return Key(222);
    default:
      // Each byte of a multi-byte UTF-8 character is 0x80 or above, so such a character is dropped
      // byte by byte.
      return std::nullopt;
  }
}

constexpr VirtualKey kEscape = Key(27);

// A cursor, editing or function key by its final byte: "ESC [ A", "ESC O P".
std::optional<VirtualKey> KeyOfFinalByte(char final) {
  switch (final) {
    case 'A':
      return Key(38);  // Up
    case 'B':
      return Key(40);  // Down
    case 'C':
      return Key(39);  // Right
    case 'D':
      return Key(37);  // Left
    case 'H':
      return Key(36);  // Home
    case 'F':
      return Key(35);  // End
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Key(112 + (final - 'P'));  // F1-F4
    default:
      return std::nullopt;
  }
}

// An editing or function key by its number: "ESC [ 3 ~", "ESC [ 15 ~".
std::optional<VirtualKey> KeyOfNumber(std::string_view number) {
  constexpr std::pair<std::string_view, int> keys[] = {
      {"1", 36},   {"7", 36},   {"4", 35},   {"8", 35},   {"2", 45},   {"3", 46},
      {"5", 33},   {"6", 34},   {"15", 116}, {"17", 117}, {"18", 118}, {"19", 119},
      {"20", 120}, {"21", 121}, {"23", 122}, {"24", 123},
  };
  for (const auto& [text, key] : keys) {
    if (number == text) return Key(key);
  }
  return std::nullopt;
}

// The key of a complete escape sequence ("\x1b[A", "\x1b[1;5A", "\x1b[15~", "\x1bOP"), if it
// names one.
std::optional<VirtualKey> KeyOfSequence(std::string_view sequence) {
  const char final = sequence.back();
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  // The key's number comes first; a modifier may follow it after ';'.
  const std::string_view number = parameters.substr(0, parameters.find(';'));
  if (final == '~') return sequence[1] == '[' ? KeyOfNumber(number) : std::nullopt;
  if (!number.empty() && number != "1") return std::nullopt;
  return KeyOfFinalByte(final);
}

}  // namespace

std::vector<VirtualKey> TerminalKeyDecoder::Decode(std::string_view bytes) {
  std::vector<VirtualKey> keys;
  for (const char c : bytes) DecodeByte(static_cast<unsigned char>(c), keys);
  return keys;
}

std::vector<VirtualKey> TerminalKeyDecoder::Flush() {
  std::vector<VirtualKey> keys;
  if (!sequence_.empty()) Abandon(keys);
  return keys;
}

void TerminalKeyDecoder::DecodeByte(unsigned char byte, std::vector<VirtualKey>& keys) {
  // With ICRNL off Return sends CR, and a scanner may send CR LF for it: one Enter either way.
  const bool lineFeedOfReturn = byte == '\n' && afterCarriageReturn_;
  afterCarriageReturn_ = byte == '\r';
  if (lineFeedOfReturn) return;
  if (!sequence_.empty()) {
    if (sequence_.size() == 1 ? byte == '[' || byte == 'O' : byte >= 0x20 && byte <= 0x3f) {
      // The introducer, then parameters and intermediates.
      sequence_.push_back(static_cast<char>(byte));
      return;
    }
    if (sequence_.size() > 1 && byte >= 0x40 && byte <= 0x7e) {
      sequence_.push_back(static_cast<char>(byte));
      FinishSequence(keys);
      return;
    }
    // Not a sequence after all: Escape, then what was typed.
    Abandon(keys);
  }
  if (byte == 0x1b) {
    sequence_.assign(1, '\x1b');
    return;
  }
  if (auto key = KeyOfCharacter(byte)) keys.push_back(*key);
}

void TerminalKeyDecoder::Abandon(std::vector<VirtualKey>& keys) {
  keys.push_back(kEscape);
  for (const char c : std::string_view(sequence_).substr(1)) {
    if (auto key = KeyOfCharacter(static_cast<unsigned char>(c))) keys.push_back(*key);
  }
  sequence_.clear();
}

void TerminalKeyDecoder::FinishSequence(std::vector<VirtualKey>& keys) {
  if (auto key = KeyOfSequence(sequence_)) keys.push_back(*key);
  // Cleared even when the sequence names no key, so unknown sequences vanish whole and don't leak
  // their characters as keys.
  sequence_.clear();
}

}  // namespace platform::ui
