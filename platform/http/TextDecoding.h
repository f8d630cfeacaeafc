#pragma once
// Internal to platform/http: the text of an answer's body.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::http {

// `body` as UTF-8: by `charset` when given (a byte-order mark of that encoding at the start
// is dropped), else by a byte-order mark (UTF-8, UTF-16 or UTF-32, dropped), else as UTF-8.
// Malformed or incomplete sequences become U+FFFD. A character set the system's converter
// does not know raises an InvalidOperationException.
std::string DecodeText(std::span<const std::uint8_t> body, std::optional<std::string> charset);

}  // namespace platform::http
