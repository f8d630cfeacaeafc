#include "platform/http/TextDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/system/Errors.h"

namespace platform::http {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Encoding {
  std::string name;         // as the converter knows it
  std::size_t unit = 1;     // bytes skipped over a malformed sequence
  std::size_t bomSize = 0;  // bytes of a byte-order mark at the start, dropped
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return text;
}

Encoding Declared(const std::string& charset) {
  const std::string name = Lower(charset);
  // Without an order given, UTF-16 and UTF-32 are little-endian, as .NET's Encoding
  // reads them; the converter would take them as big-endian.
  if (name == "utf-16" || name == "unicode") return {"UTF-16LE", 2};
  if (name == "utf-32") return {"UTF-32LE", 4};
  // A name that states its order, such as "utf-16be", gives 2, so skipping a bad sequence stays
  // aligned to code units.
  const std::size_t unit = name.find("16") != std::string::npos   ? 2
                           : name.find("32") != std::string::npos ? 4
                                                                  : 1;
  return {charset, unit};
}

// Compares as unsigned bytes, since 0xEF in a signed char would be negative and never equal the
// body's 0xEF.
bool StartsWith(std::span<const std::uint8_t> body, std::string_view prefix) {
  return body.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), body.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

Encoding ByByteOrderMark(std::span<const std::uint8_t> body) {
  using namespace std::string_view_literals;
  if (StartsWith(body, kUtf8Bom)) return {"UTF-8", 1, 3};
  // Tested before UTF-16LE, whose mark FF FE is also the start of this one. The sv suffix keeps
  // the zero bytes, at which a plain literal would be cut short.
  if (StartsWith(body, "\xFF\xFE\x00\x00"sv)) return {"UTF-32LE", 4, 4};
  if (StartsWith(body, "\x00\x00\xFE\xFF"sv)) return {"UTF-32BE", 4, 4};
  if (StartsWith(body, "\xFF\xFE"sv)) return {"UTF-16LE", 2, 2};
  if (StartsWith(body, "\xFE\xFF"sv)) return {"UTF-16BE", 2, 2};
  return {"UTF-8", 1, 0};
}

std::string Convert(std::span<const std::uint8_t> body, const Encoding& encoding,
                    const std::string& declared) {
  iconv_t converter = iconv_open("UTF-8", encoding.name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw system::InvalidOperationException("The character set \"" + declared +
                                            "\" that the answer declares is not known.");
  }
  std::string text;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(body.data()));
  std::size_t inLeft = body.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    text.append(buffer, out);
    // E2BIG only means the buffer is full: in and inLeft have moved past what was converted, and
    // the next pass goes on from there with an empty buffer.
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    text += kReplacement;
    if (errno == EINVAL) break;  // an incomplete sequence at the end
    // For UTF-8, the bytes 41 FF 42 stop at FF with "A" already appended; one byte is skipped and
    // the result is "A", U+FFFD, "B".
    const std::size_t skip = std::min(encoding.unit, inLeft);
    in += skip;
    inLeft -= skip;
    // Puts the converter back in its initial state, so nothing from before the skipped bytes
    // affects what follows.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return text;
}

}  // namespace

std::string DecodeText(std::span<const std::uint8_t> body, std::optional<std::string> charset) {
  if (charset && !charset->empty()) {
    std::string text = Convert(body, Declared(*charset), *charset);
    // A mark in any Unicode encoding comes out of the conversion as these three UTF-8 bytes, so
    // one test covers them all.
    if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    return text;
  }
  const Encoding encoding = ByByteOrderMark(body);
  return Convert(body.subspan(encoding.bomSize), encoding, encoding.name);
}

}  // namespace platform::http
