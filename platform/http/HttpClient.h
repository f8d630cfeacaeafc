#pragma once
// An HTTP client: default request headers sent with every request it makes, the time allowed
// for each request, and POST of a body with the whole answer buffered.
//
// Every exchange of the process runs through libcurl on one thread of the HTTP facility's own,
// started by the first request and ended with the process, so that a slow peer holds up
// neither an event loop nor the shared worker pool; the awaiting coroutine resumes on its own
// executor. Certificates are always verified, against the system's authorities and those of
// the setting tls.ca_file, loaded once for all requests. Redirects are not followed: a 3xx
// answer is the answer.

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "platform/http/HttpContent.h"
#include "platform/http/HttpRequestHeaders.h"
#include "platform/http/HttpResponseMessage.h"

namespace platform::http {

class HttpClient {
 public:
  // A request may take this long, sending and receiving the whole answer.
  static constexpr std::chrono::seconds kDefaultTimeout{100};
  // The longest answer taken, in bytes (256 MiB): its text must still fit in one JavaScript
  // string, which holds some 512 MiB. A longer one fails the request.
  static constexpr std::size_t kMaxAnswerSize = 256 * 1024 * 1024;

  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Written before the first request; the requests only read them.
  HttpRequestHeaders& DefaultRequestHeaders() noexcept { return defaultRequestHeaders_; }
  const HttpRequestHeaders& DefaultRequestHeaders() const noexcept {
    return defaultRequestHeaders_;
  }

  std::chrono::milliseconds Timeout() const noexcept { return timeout_; }
  // For the requests made after it. The kiosk keeps the default; tests shorten it.
  void Timeout(std::chrono::milliseconds timeout) noexcept { timeout_ = timeout; }

  // POSTs `content` to `requestUri` with the default headers and the content's type, and
  // completes with the whole answer, whatever its status. Several requests may run at once;
  // each takes the headers, the time-out and tls.ca_file as they are when it starts.
  // Failures: a URI that is not absolute http or https, InvalidOperationException; a
  // tls.ca_file that cannot be read, IOException; the exchange itself (connection, name,
  // TLS, transport, an answer cut short or longer than kMaxAnswerSize),
  // HttpRequestException; no whole answer within the
  // time-out, OperationCanceledException; a body that cannot be read, the body's failure.
  asio::awaitable<HttpResponseMessage> PostAsync(const std::string& requestUri,
                                                 std::shared_ptr<HttpContent> content) const;

 private:
  HttpRequestHeaders defaultRequestHeaders_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
};

}  // namespace platform::http
