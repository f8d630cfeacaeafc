#pragma once
// Internal to platform/http: the pieces of header syntax (RFC 9110) the facility shares.

#include <string>
#include <string_view>

namespace platform::http {

// True for a non-empty token (section 5.6.2).
bool IsToken(std::string_view text);

// `text` as a quoted-string (section 5.6.4): in double quotes, '"' and '\' escaped.
std::string QuotedString(std::string_view text);

// Header and parameter names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace platform::http
