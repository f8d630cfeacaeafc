#pragma once
// UTF-8 as the platform's UTF-8 encoding reads and writes it.

#include <string>
#include <string_view>

namespace platform::system {

// `bytes` read as UTF-8, written back well formed: each maximal ill-formed subsequence (a stray
// continuation byte, an overlong form, a surrogate, a sequence cut short) becomes U+FFFD, and
// everything well formed, a leading byte-order mark included, is kept as it is. This is what
// reading bytes into text and writing text out as bytes both do.
std::string ToWellFormedUtf8(std::string_view bytes);

}  // namespace platform::system
