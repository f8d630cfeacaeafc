#pragma once
// A whole answer: its status, its headers and its buffered body.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/ByteArrayContent.h"

namespace platform::http {

class HttpResponseMessage {
 public:
  using Header = std::pair<std::string, std::string>;

  HttpResponseMessage();
  HttpResponseMessage(int statusCode, std::vector<Header> headers, std::vector<std::uint8_t> body);

  // 0 until an answer has arrived.
  int StatusCode() const noexcept { return statusCode_; }
  bool IsSuccessStatusCode() const noexcept { return statusCode_ >= 200 && statusCode_ <= 299; }
  // The headers of the final answer, names as received, in order.
  const std::vector<Header>& Headers() const noexcept { return headers_; }
  // The body, with the answer's Content-Type when it had a valid one.
  const ByteArrayContent& Content() const noexcept { return *content_; }

 private:
  int statusCode_ = 0;
  std::vector<Header> headers_;
  std::shared_ptr<ByteArrayContent> content_;
};

}  // namespace platform::http
