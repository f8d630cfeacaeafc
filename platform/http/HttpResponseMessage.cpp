/*
 * Builds an answer around a body object that exists in both constructors, so Content can
 * dereference it without a check.
 */
#include "platform/http/HttpResponseMessage.h"

#include "platform/http/HeaderSyntax.h"

namespace platform::http {

HttpResponseMessage::HttpResponseMessage()
    : content_(std::make_shared<ByteArrayContent>(std::vector<std::uint8_t>{})) {}

HttpResponseMessage::HttpResponseMessage(int statusCode, std::vector<Header> headers,
                                         std::vector<std::uint8_t> body)
    : statusCode_(statusCode),
      headers_(std::move(headers)),
      content_(std::make_shared<ByteArrayContent>(std::move(body))) {
  for (const auto& [name, value] : headers_) {
    // An unparsable value clears the type, and with repeated headers the last one decides.
    if (SameName(name, "Content-Type"))
      content_->Headers().ContentType(MediaTypeHeaderValue::TryParse(value));
  }
}

}  // namespace platform::http
