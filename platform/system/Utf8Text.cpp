#include "platform/system/Utf8Text.h"

namespace platform::system {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Lead {
  int continuations = -1;                 // none: the byte cannot start a sequence
  unsigned char low = 0x80, high = 0xBF;  // the range of the byte after it
};

// The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {};
}

}  // namespace

std::string ToWellFormedUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const Lead lead = LeadOf(byte);
    std::size_t end = at + 1;
    bool whole = lead.continuations > 0;
    for (int k = 0; whole && k < lead.continuations; ++k) {
      const unsigned char low = k == 0 ? lead.low : 0x80;
      const unsigned char high = k == 0 ? lead.high : 0xBF;
      const auto next = end < bytes.size() ? static_cast<unsigned char>(bytes[end]) : 0;
      whole = next >= low && next <= high;
      if (whole) ++end;
    }
    // An ill-formed run ends before the byte that broke it, which is read afresh.
    text.append(whole ? bytes.substr(at, end - at) : kReplacement);
    at = end;
  }
  return text;
}

}  // namespace platform::system
