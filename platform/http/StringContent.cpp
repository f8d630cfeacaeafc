/*
 * Copies the text's bytes unchanged into the byte-array base, then sets the content type with its
 * charset.
 */
#include "platform/http/StringContent.h"

namespace platform::http {

StringContent::StringContent(const std::string& text, std::string mediaType)
    : ByteArrayContent(std::vector<std::uint8_t>(text.begin(), text.end())) {
  MediaTypeHeaderValue type(std::move(mediaType));
  type.CharSet("utf-8");
  Headers().ContentType(std::move(type));
}

}  // namespace platform::http
