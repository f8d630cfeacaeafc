/*
 * Terminal bytes pass one at a time through a small state machine whose only state is sequence_.
 * It is empty for ordinary characters, holds a lone ESC while the next byte is undecided, and
 * grows while an escape sequence is being collected. Because it survives between Decode calls, a
 * sequence split after its second byte is still recognised. Keys are appended in the order they
 * were typed.
 */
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

// The key of a complete escape sequence ("\x1b[A", "\x1b[3~", "\x1bOH"), if it names one.
std::optional<VirtualKey> KeyOfSequence(std::string_view sequence) {
  // The shortest sequence is ESC, an introducer and a final byte.
  if (sequence.size() < 3) return std::nullopt;
  // Dropping ESC and the introducer makes "\x1b[A" and "\x1bOA" the same key. The rest must match
  // whole, so a sequence with modifiers such as "\x1b[1;5A" gives no key.
  const std::string_view body = sequence.substr(2);
  if (body == "A") return Key(38);                                  // Up
  if (body == "B") return Key(40);                                  // Down
  if (body == "C") return Key(39);                                  // Right
  if (body == "D") return Key(37);                                  // Left
  if (body == "H" || body == "1~" || body == "7~") return Key(36);  // Home
  if (body == "F" || body == "4~" || body == "8~") return Key(35);  // End
  if (body == "2~") return Key(45);                                 // Insert
  if (body == "3~") return Key(46);                                 // Delete
  if (body == "5~") return Key(33);                                 // PageUp
  if (body == "6~") return Key(34);                                 // PageDown
  return std::nullopt;
}

}  // namespace

std::vector<VirtualKey> TerminalKeyDecoder::Decode(std::string_view bytes) {
  std::vector<VirtualKey> keys;
  for (const char c : bytes) DecodeByte(static_cast<unsigned char>(c), keys);
  // An escape alone in its read is the Escape key: terminals send a sequence in one write.
  if (sequence_ == "\x1b") {
    // Only a lone ESC is flushed. "\x1b[" at the end of a read stays pending and takes the first
    // bytes of the next one.
    keys.push_back(Key(27));
    sequence_.clear();
  }
  return keys;
}

void TerminalKeyDecoder::DecodeByte(unsigned char byte, std::vector<VirtualKey>& keys) {
  if (!sequence_.empty()) {
    if (sequence_.size() == 1) {
      if (byte == '[' || byte == 'O') {
        sequence_.push_back(static_cast<char>(byte));
        return;
      }
      // Escape followed by an ordinary character: the Escape key, then that character.
      keys.push_back(Key(27));
      // Falls through so that this byte is decoded as a fresh one. A second ESC therefore yields
      // one Escape key and starts a new sequence.
      sequence_.clear();
    } else {
      sequence_.push_back(static_cast<char>(byte));
      // Parameters and intermediates run up to a final byte in '@'..'~'.
      if (byte >= 0x40 && byte <= 0x7e) FinishSequence(keys);
      return;
    }
  }
  if (byte == 0x1b) {
    sequence_.assign(1, '\x1b');
    return;
  }
  if (auto key = KeyOfCharacter(byte)) keys.push_back(*key);
}

void TerminalKeyDecoder::FinishSequence(std::vector<VirtualKey>& keys) {
  if (auto key = KeyOfSequence(sequence_)) keys.push_back(*key);
  // Cleared even when the sequence names no key, so unknown sequences vanish whole and don't leak
  // their characters as keys.
  sequence_.clear();
}

}  // namespace platform::ui
