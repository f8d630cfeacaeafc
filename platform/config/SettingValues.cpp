#include "platform/config/SettingValues.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace platform::config {

namespace {

// ASCII alone, whatever the locale.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetterDigitHyphen(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

bool IsLabel(std::string_view label) {
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), IsLetterDigitHyphen);
}

bool IsAddress(int family, std::string_view text) {
  unsigned char address[16];
  // inet_pton would stop at a NUL and take what comes before it.
  return text.find('\0') == std::string_view::npos &&
         inet_pton(family, std::string(text).c_str(), address) == 1;
}

// A name whose last label is all digits can only be an IPv4 address: "999.1.1.1" or "1.2.3"
// would be read as one by some resolvers and as a name by others.
bool IsDnsNameOrIpv4(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);  // a fully qualified name
  if (host.empty() || host.size() > 253) return false;
  const auto lastDot = host.rfind('.');
  const auto last = lastDot == std::string_view::npos ? host : host.substr(lastDot + 1);
  if (IsDigits(last)) return IsAddress(AF_INET, host);
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    if (!IsLabel(host.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsPort(std::string_view text) {
  if (!IsDigits(text) || text.size() > 5) return false;
  const int port = std::stoi(std::string(text));
  return port >= 1 && port <= 65535;
}

// What follows the host: nothing, or ":" and a port.
bool PortIsSound(std::string_view afterHost) {
  if (afterHost.empty()) return true;
  return afterHost.starts_with(':') && IsPort(afterHost.substr(1));
}

}  // namespace

bool IsHostAndPort(std::string_view text) {
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    return close != std::string_view::npos && IsAddress(AF_INET6, text.substr(1, close - 1)) &&
           PortIsSound(text.substr(close + 1));
  }
  const auto colon = std::min(text.find(':'), text.size());
  return IsDnsNameOrIpv4(text.substr(0, colon)) && PortIsSound(text.substr(colon));
}

bool IsHttpsUrl(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != scheme[i]) return false;
  }
  const auto rest = text.substr(scheme.size());
  const auto end = std::min(rest.find_first_of("/?#"), rest.size());
  const auto tail = rest.substr(end);
  return IsHostAndPort(rest.substr(0, end)) && tail.find(' ') == std::string_view::npos &&
         !HoldsControlCharacter(tail);
}

bool HoldsControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace platform::config
