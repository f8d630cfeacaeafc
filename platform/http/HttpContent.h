#pragma once
// The body of a request or an answer, with the headers that describe it.
//
// A request body is read once, from its start, while it is sent, on the HTTP facility's
// transfer thread; the sender keeps the content alive until the request has ended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/http/HttpContentHeaders.h"

namespace platform::http {

class HttpContent {
 public:
  virtual ~HttpContent() = default;
  HttpContent(const HttpContent&) = delete;
  HttpContent& operator=(const HttpContent&) = delete;

  HttpContentHeaders& Headers() noexcept { return headers_; }
  const HttpContentHeaders& Headers() const noexcept { return headers_; }

  // The body's size in bytes, when it is known before the body is read.
  virtual std::optional<std::uint64_t> TryComputeLength() const = 0;

  // Copies the next bytes of the body into `buffer`; returns how many, 0 only at the end.
  // A failure to read the body's source raises an IOException.
  virtual std::size_t Read(std::span<char> buffer) = 0;

  // Reads what is left of the body.
  std::string ReadToEnd();

 protected:
  HttpContent() = default;

 private:
  HttpContentHeaders headers_;
};

}  // namespace platform::http
