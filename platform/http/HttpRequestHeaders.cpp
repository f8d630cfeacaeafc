/*
 * Keeps request headers as a list of validated name and value pairs, searched linearly without
 * regard to case. Add is the one way in, so Entries can be turned into header lines without
 * further checks.
 */
#include "platform/http/HttpRequestHeaders.h"

#include <algorithm>

#include "platform/http/HeaderSyntax.h"
#include "platform/system/Errors.h"

namespace platform::http {

void HttpRequestHeaders::Add(const std::string& name, const std::optional<std::string>& value) {
  if (name.empty()) {
    throw system::ArgumentException("The value cannot be null or empty.", "name");
  }
  // A token holds no colon, space or line break, so a name cannot spill into the value or another
  // header.
  if (!IsToken(name)) throw system::FormatException("The header name format is invalid.");
  const std::string text = value.value_or(std::string());
  if (text.find_first_of("\r\n") != std::string::npos) {
    throw system::FormatException("The value of header \"" + name +
                                  "\" holds a line break, which header values cannot carry.");
  }
  // The transport takes header lines as C strings: a NUL would cut the value short.
  if (text.find('\0') != std::string::npos) {
    throw system::FormatException("The value of header \"" + name +
                                  "\" holds a NUL character, which header values cannot carry.");
  }
  // Appends even when the name is present: adding "A" and then "a" keeps two entries, and
  // GetValues returns both in that order.
  entries_.emplace_back(name, text);
}

bool HttpRequestHeaders::Contains(const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return SameName(entry.first, name); });
}

std::vector<std::string> HttpRequestHeaders::GetValues(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [entryName, entryValue] : entries_) {
    if (SameName(entryName, name)) values.push_back(entryValue);
  }
  // Empty when no entry matches.
  return values;
}

}  // namespace platform::http
