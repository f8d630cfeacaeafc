#include "platform/system/Base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/system/Errors.h"

namespace platform::system {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encoding looks up twelve bits at a time: the two characters they become.
constexpr std::array<std::array<char, 2>, 4096> MakePairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}

constexpr auto kPairs = MakePairs();

// Decoding looks up each character already shifted to its place among the 24 bits of its
// group of four; anything outside the alphabet (padding and white space too) sets a bit above
// them, and leaves the group to the careful path.
constexpr std::uint32_t kNotInAlphabet = 1u << 24;

constexpr std::array<std::array<std::uint32_t, 256>, 4> MakePlaced() {
  std::array<std::array<std::uint32_t, 256>, 4> placed{};
  for (auto& table : placed) table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    const auto c = static_cast<unsigned char>(kAlphabet[i]);
    for (std::size_t place = 0; place < 4; ++place) {
      placed[place][c] = static_cast<std::uint32_t>(i) << (18 - 6 * place);
    }
  }
  return placed;
}

constexpr auto kPlaced = MakePlaced();

[[noreturn]] void Invalid(const std::string& why) {
  throw FormatException("The input is not valid Base64 text: " + why + ".");
}

[[noreturn]] void InvalidAt(const char* what, std::size_t index) {
  Invalid(std::string(what) + " at position " + std::to_string(index + 1));
}

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::uint32_t Placed(std::size_t place, char c) {
  return kPlaced[place][static_cast<unsigned char>(c)];
}

// Three bytes from four alphabet characters (a whole group, wherever it stands), or false.
bool DecodeGroup(const char* in, std::uint8_t* out) {
  const std::uint32_t group =
      Placed(0, in[0]) | Placed(1, in[1]) | Placed(2, in[2]) | Placed(3, in[3]);
  if (group & kNotInAlphabet) return false;
  out[0] = static_cast<std::uint8_t>(group >> 16);
  out[1] = static_cast<std::uint8_t>(group >> 8);
  out[2] = static_cast<std::uint8_t>(group);
  return true;
}

// 1 for an alphabet character, else 0; comparisons only, so that the compiler checks many
// characters at once.
unsigned char IsAlphabet(unsigned char c) {
  return (static_cast<unsigned char>(c - 'A') < 26) | (static_cast<unsigned char>(c - 'a') < 26) |
         (static_cast<unsigned char>(c - '0') < 10) | (c == '+') | (c == '/');
}

// Blocks of 16 alphabet characters, 12 bytes each: how many of `blocks` were decoded before
// the first that is not plain. Writes 16 bytes for the last block.
using BlockDecoder = std::size_t (*)(const char* in, std::size_t blocks, std::uint8_t* out);

std::size_t DecodeBlocksByGroup(const char* in, std::size_t blocks, std::uint8_t* out) {
  for (std::size_t block = 0; block < blocks; ++block, in += 16, out += 12) {
    for (std::size_t group = 0; group < 4; ++group) {
      if (!DecodeGroup(in + 4 * group, out + 3 * group)) return block;
    }
  }
  return blocks;
}

#if defined(__x86_64__)
// Sixteen characters at once with SSSE3 byte shuffles, after Wojciech Mula's method: a
// character is in the alphabet when the sets its high and its low half-byte allow have no
// member in common, and its value is the character plus an offset chosen by its high half.
__attribute__((target("ssse3"))) std::size_t DecodeBlocksSsse3(const char* in, std::size_t blocks,
                                                               std::uint8_t* out) {
  // By low half-byte: the high halves it is not in the alphabet with (one bit each for 2, 3,
  // 4 and 6, 5 and 7; 0x10 for the rest).
  const __m128i outsideByLow = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i high = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                     0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // By high half-byte, "/" moved down one: "+" 62, "/" 63, digits from 52, letters from 0, 26.
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i halfMask = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  for (std::size_t block = 0; block < blocks; ++block, in += 16, out += 12) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i highHalves = _mm_and_si128(_mm_srli_epi32(chars, 4), halfMask);
    const __m128i outside =
        _mm_and_si128(_mm_shuffle_epi8(outsideByLow, _mm_and_si128(chars, halfMask)),
                      _mm_shuffle_epi8(high, highHalves));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) return block;
    const __m128i values = _mm_add_epi8(
        chars, _mm_shuffle_epi8(offsets, _mm_add_epi8(_mm_cmpeq_epi8(chars, slash), highHalves)));
    // Four 6-bit values to two 12-bit ones, then to one 24-bit group, then its bytes in order.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, pack));
  }
  return blocks;
}

BlockDecoder ChooseBlockDecoder() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? &DecodeBlocksSsse3 : &DecodeBlocksByGroup;
}
#else
BlockDecoder ChooseBlockDecoder() {
  return &DecodeBlocksByGroup;
}
#endif

const BlockDecoder kDecodeBlocks = ChooseBlockDecoder();

// Where the whole groups of plain alphabet characters at the start of `text` end.
std::size_t PlainPrefix(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  constexpr std::size_t kBlock = 64;
  for (; at + kBlock <= text.size(); at += kBlock) {
    unsigned char outside = 0;
    for (std::size_t i = 0; i < kBlock; ++i) outside |= IsAlphabet(in[at + i]) ^ 1;
    if (outside) break;
  }
  for (; at + 4 <= text.size(); at += 4) {
    if (!(IsAlphabet(in[at]) & IsAlphabet(in[at + 1]) & IsAlphabet(in[at + 2]) &
          IsAlphabet(in[at + 3]))) {
      break;
    }
  }
  return at;
}

// The next group from `at` on, white space skipped, checked character by character: its 1 to
// 3 bytes in `out`, how many they are in the return value (0 when only white space is left),
// and `at` past it. Padding fills the last one or two places of the final group, so after a
// padded group nothing but white space may follow.
std::size_t ReadGroup(std::string_view text, std::size_t& at, std::uint8_t* out) {
  std::uint32_t group = 0;
  std::size_t count = 0;
  std::size_t padding = 0;
  for (; count < 4 && at < text.size(); ++at) {
    const char c = text[at];
    if (IsSkipped(c)) continue;
    if (c == '=') {
      if (count < 2) InvalidAt("misplaced padding", at);
      ++padding;
    } else if (Placed(count, c) & kNotInAlphabet) {
      InvalidAt("a character outside the Base64 alphabet", at);
    } else if (padding > 0) {
      InvalidAt("data after the padding", at);
    } else {
      group |= Placed(count, c);
    }
    ++count;
  }
  if (count == 0) return 0;
  if (count < 4) Invalid("its length is not a multiple of 4");
  for (std::size_t rest = at; padding > 0 && rest < text.size(); ++rest) {
    const char c = text[rest];
    if (c == '=') InvalidAt("misplaced padding", rest);
    if ((Placed(0, c) & kNotInAlphabet) && !IsSkipped(c)) {
      InvalidAt("a character outside the Base64 alphabet", rest);
    }
    if (!IsSkipped(c)) InvalidAt("data after the padding", rest);
  }
  out[0] = static_cast<std::uint8_t>(group >> 16);
  out[1] = static_cast<std::uint8_t>(group >> 8);
  out[2] = static_cast<std::uint8_t>(group);
  return 3 - padding;
}

}  // namespace

std::string ToBase64String(std::span<const std::uint8_t> bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  char* out = text.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    std::memcpy(out, kPairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[group & 0xFFF].data(), 2);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    std::memcpy(out, kPairs[group >> 12].data(), 2);
    if (rest == 2) out[2] = kPairs[group & 0xFFF][0];
  }
  return text;
}

std::size_t Base64DecodedLength(std::string_view text) {
  std::size_t at = PlainPrefix(text);
  std::size_t length = at / 4 * 3;
  std::uint8_t group[3];
  while (const std::size_t count = ReadGroup(text, at, group)) length += count;
  return length;
}

std::vector<std::uint8_t> FromBase64String(std::string_view text) {
  std::vector<std::uint8_t> bytes(Base64DecodedLength(text));
  Base64Decoder(text).Read(bytes);
  return bytes;
}

std::size_t Base64Decoder::Read(std::span<std::uint8_t> out) {
  std::size_t written = 0;
  while (pendingAt_ < pendingEnd_ && written < out.size()) out[written++] = pending_[pendingAt_++];
  while (out.size() - written >= 3) {
    if (out.size() - written >= 16 && at_ + 16 <= text_.size()) {
      const std::size_t blocks =
          std::min((text_.size() - at_) / 16, (out.size() - written - 4) / 12);
      const std::size_t done = kDecodeBlocks(text_.data() + at_, blocks, out.data() + written);
      at_ += 16 * done;
      written += 12 * done;
      if (done == blocks) continue;
    }
    // One group with white space or padding in it, or the few characters left.
    const std::size_t count = ReadGroup(text_, at_, out.data() + written);
    if (count == 0) return written;
    written += count;
  }
  if (written < out.size()) {
    pendingEnd_ = ReadGroup(text_, at_, pending_);
    pendingAt_ = 0;
    while (pendingAt_ < pendingEnd_ && written < out.size()) {
      out[written++] = pending_[pendingAt_++];
    }
  }
  return written;
}

}  // namespace platform::system
