/*
 * Builds the text of a Content-Disposition header from a type and up to three optional parameters.
 * The setters refuse only characters that their parameter's written form should not carry, and
 * ToString picks the encoding, so the stored values stay as they were given.
 */
#include "platform/http/ContentDispositionHeaderValue.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/http/HeaderSyntax.h"
#include "platform/system/Base64.h"
#include "platform/system/Errors.h"

namespace platform::http {

namespace {

// An empty optional passes through, which is how a parameter is removed. A refused value throws
// before the setter assigns, so the previous value stays.
std::optional<std::string> Checked(std::optional<std::string> text, const char* what,
                                   std::string_view refused, const char* why) {
  if (text && text->find_first_of(refused) != std::string::npos) {
    throw system::ArgumentException(std::string("The value cannot hold ") + why + ".", what);
  }
  return text;
}

// The explicit lengths are needed because a view built from a plain literal would stop at the NUL.
constexpr std::string_view kNul{"\0", 1};
constexpr std::string_view kNulOrLineBreak{"\0\r\n", 3};

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Takes the plainest form that fits: a bare token, then a quoted string, then base64 of the bytes
// in a quoted encoded word. The UTF-8 name "é.png" becomes "=?utf-8?B?w6kucG5n?=", quotes
// included.
std::string FileNameValue(const std::string& fileName) {
  if (IsToken(fileName)) return fileName;
  if (IsPrintableAscii(fileName)) return QuotedString(fileName);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(fileName.data()), fileName.size());
  return "\"=?utf-8?B?" + system::ToBase64String(bytes) + "?=\"";
}

// RFC 5987 ext-value: attr-char as it is, every other byte percent-encoded.
std::string ExtendedValue(const std::string& text) {
  constexpr std::string_view kAttrSymbols = "!#$&+-.^_`|~";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string value = "utf-8''";
  for (const char c : text) {
    // Unsigned, because a negative char shifted right would index outside kHex. The UTF-8 text "é
    // 1" gives utf-8''%C3%A9%201.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        kAttrSymbols.find(c) != std::string_view::npos) {
      value += c;
    } else {
      value += '%';
      value += kHex[byte >> 4];
      value += kHex[byte & 0x0F];
    }
  }
  return value;
}

}  // namespace

ContentDispositionHeaderValue::ContentDispositionHeaderValue(std::string dispositionType)
    : dispositionType_(std::move(dispositionType)) {
  // ToString writes the type without quoting or escaping, so it has to be a token from the start.
  if (!IsToken(dispositionType_)) {
    throw system::FormatException("The format of value '" + dispositionType_ + "' is invalid.");
  }
}

void ContentDispositionHeaderValue::Name(std::optional<std::string> name) {
  // A name is the program's own, written as a quoted string: a line break would end the header.
  name_ = Checked(std::move(name), "name", kNulOrLineBreak, "a NUL or a line break");
}

// Line breaks are let through here: they are not printable ASCII, so FileNameValue puts them into
// base64 and they cannot end the header.
void ContentDispositionHeaderValue::FileName(std::optional<std::string> fileName) {
  fileName_ = Checked(std::move(fileName), "fileName", kNul, "a NUL");
}

// Line breaks are harmless here too, as ExtendedValue writes them as %0D and %0A.
void ContentDispositionHeaderValue::FileNameStar(std::optional<std::string> fileNameStar) {
  fileNameStar_ = Checked(std::move(fileNameStar), "fileNameStar", kNul, "a NUL");
}

// Parameters that are unset are left out, and the rest keep a fixed order. The two file names are
// independent, so both appear when both are set.
std::string ContentDispositionHeaderValue::ToString() const {
  std::string text = dispositionType_;
  if (name_) text += "; name=" + QuotedString(*name_);
  if (fileName_) text += "; filename=" + FileNameValue(*fileName_);
  if (fileNameStar_) text += "; filename*=" + ExtendedValue(*fileNameStar_);
  return text;
}

}  // namespace platform::http
