#pragma once
// An HTTP client: default request headers sent with every request it makes, and the time
// allowed for each request.

#include <chrono>

#include "platform/http/HttpRequestHeaders.h"

namespace platform::http {

class HttpClient {
 public:
  // A request may take this long, sending and receiving the whole answer.
  static constexpr std::chrono::seconds kDefaultTimeout{100};

  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Written before the first request; the requests only read them.
  HttpRequestHeaders& DefaultRequestHeaders() noexcept { return defaultRequestHeaders_; }
  const HttpRequestHeaders& DefaultRequestHeaders() const noexcept {
    return defaultRequestHeaders_;
  }

  std::chrono::milliseconds Timeout() const noexcept { return timeout_; }

 private:
  HttpRequestHeaders defaultRequestHeaders_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
};

}  // namespace platform::http
