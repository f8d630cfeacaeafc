#include "platform/http/HttpResponseMessage.h"

#include <algorithm>

namespace platform::http {

namespace {

bool IsContentType(const std::string& name) {
  constexpr std::string_view kName = "content-type";
  return std::equal(name.begin(), name.end(), kName.begin(), kName.end(), [](char x, char y) {
    return ((x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x) == y;
  });
}

}  // namespace

HttpResponseMessage::HttpResponseMessage()
    : content_(std::make_shared<ByteArrayContent>(std::vector<std::uint8_t>{})) {}

HttpResponseMessage::HttpResponseMessage(int statusCode, std::vector<Header> headers,
                                         std::vector<std::uint8_t> body)
    : statusCode_(statusCode),
      headers_(std::move(headers)),
      content_(std::make_shared<ByteArrayContent>(std::move(body))) {
  for (const auto& [name, value] : headers_) {
    if (IsContentType(name)) content_->Headers().ContentType(MediaTypeHeaderValue::TryParse(value));
  }
}

}  // namespace platform::http
