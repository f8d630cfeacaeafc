#pragma once
// A text body, sent as its UTF-8 bytes without a byte-order mark.

#include <string>

#include "platform/http/ByteArrayContent.h"

namespace platform::http {

class StringContent : public ByteArrayContent {
 public:
  // `text` is UTF-8. The content type is `mediaType` with the charset "utf-8".
  explicit StringContent(const std::string& text, std::string mediaType = "text/plain");
};

}  // namespace platform::http
