/*
 * Parses, edits and writes media types as a type plus an ordered parameter list. Values are stored
 * in wire form, quotes included, so ToString can join them as they are. CharSet removes the quotes
 * when it reads.
 */
#include "platform/http/MediaTypeHeaderValue.h"

#include "platform/http/HeaderSyntax.h"
#include "platform/system/Errors.h"

namespace platform::http {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits at the first slash; a second one fails the subtype's token check, so "a/b/c" is refused.
bool IsMediaType(std::string_view text) {
  const auto slash = text.find('/');
  return slash != std::string_view::npos && IsToken(text.substr(0, slash)) &&
         IsToken(text.substr(slash + 1));
}

std::string Unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string text;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // Drops the backslash and keeps what it escapes: "a\"b" yields a"b. A backslash right before
    // the closing quote is kept as text.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

}  // namespace

MediaTypeHeaderValue::MediaTypeHeaderValue(std::string mediaType)
    : mediaType_(std::move(mediaType)) {
  if (!IsMediaType(mediaType_)) {
    throw system::FormatException("The format of value '" + mediaType_ + "' is invalid.");
  }
}

std::optional<MediaTypeHeaderValue> MediaTypeHeaderValue::TryParse(std::string_view text) {
  MediaTypeHeaderValue value;
  std::size_t end = text.find(';');
  // Without a semicolon, end is npos and substr takes the whole text.
  const auto type = Trimmed(text.substr(0, end));
  if (!IsMediaType(type)) return std::nullopt;
  value.mediaType_ = std::string(type);
  while (end != std::string_view::npos) {
    text.remove_prefix(end + 1);
    // A quoted value may hold a semicolon.
    std::size_t i = 0;
    // Finds the semicolon that ends this parameter. For text/html; a="x;y"; charset=utf-8 the
    // first pass starts after "text/html;" and stops at index 8, past the quoted semicolon at 5.
    bool quoted = false;
    for (; i < text.size() && (quoted || text[i] != ';'); ++i) {
      if (text[i] == '"') quoted = !quoted;
      // Steps over the escaped character so that \" does not close the quotes. After a trailing
      // backslash i can pass the end; end then becomes npos and substr clamps.
      if (quoted && text[i] == '\\') ++i;
    }
    end = i < text.size() ? i : std::string_view::npos;
    const auto parameter = Trimmed(text.substr(0, i));
    // Allows a trailing or doubled semicolon. A parameter without an equals sign, by contrast,
    // rejects the whole value.
    if (parameter.empty()) continue;
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    value.parameters_.emplace_back(std::string(Trimmed(parameter.substr(0, equals))),
                                   std::string(Trimmed(parameter.substr(equals + 1))));
  }
  return value;
}

std::optional<std::string> MediaTypeHeaderValue::CharSet() const {
  for (const auto& [name, value] : parameters_) {
    if (SameName(name, "charset")) return Unquoted(value);
  }
  return std::nullopt;
}

void MediaTypeHeaderValue::CharSet(const std::string& charSet) {
  if (!IsToken(charSet)) {
    throw system::FormatException("The format of value '" + charSet + "' is invalid.");
  }
  // Replaces the first charset in place, keeping its position and spelling; one is appended only
  // when none exists.
  for (auto& [name, value] : parameters_) {
    if (SameName(name, "charset")) {
      value = charSet;
      return;
    }
  }
  parameters_.emplace_back("charset", charSet);
}

// Appends without looking for the same name; with two charsets, CharSet reads the first.
void MediaTypeHeaderValue::AddParameter(std::string name, std::string value) {
  const bool valueIsSound =
      IsToken(value) || (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                         value.find_first_of("\r\n") == std::string::npos);
  if (!IsToken(name) || !valueIsSound) {
    throw system::FormatException("The format of parameter '" + name + "' is invalid.");
  }
  parameters_.emplace_back(std::move(name), std::move(value));
}

std::string MediaTypeHeaderValue::ToString() const {
  std::string text = mediaType_;
  for (const auto& [name, value] : parameters_) text += "; " + name + "=" + value;
  return text;
}

}  // namespace platform::http
