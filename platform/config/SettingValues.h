#pragma once
// Internal to platform/config: the forms of the settings that end up in a request.

#include <string_view>

namespace platform::config {

// host[:port]: a DNS name, a dotted IPv4 address or a bracketed IPv6 address, and a port
// 1-65535. Nothing else, so the value can change neither the request's path nor its query.
bool IsHostAndPort(std::string_view text);

// "https://" (any letter case), host[:port] as above, then an optional path, query or
// fragment holding no space and no control character.
bool IsHttpsUrl(std::string_view text);

// Whether `text` holds a C0 control character, DEL or (in UTF-8) a C1 control character.
bool HoldsControlCharacter(std::string_view text);

}  // namespace platform::config
