#pragma once
// A body read from a stream while it is sent, such as an open file.

#include <istream>
#include <memory>

#include "platform/http/HttpContent.h"

namespace platform::http {

class StreamContent : public HttpContent {
 public:
  // Sends what the stream holds from its current position on. No content type until one is
  // set. A null stream raises an ArgumentNullException.
  explicit StreamContent(std::unique_ptr<std::istream> stream);

  // Known when the stream can seek (a file); otherwise the body goes out in chunks. Taken
  // once: the body then holds exactly that many bytes, and a stream that ends sooner fails
  // the read with an IOException.
  std::optional<std::uint64_t> TryComputeLength() const override;
  std::size_t Read(std::span<char> buffer) override;

 private:
  std::unique_ptr<std::istream> stream_;
  mutable bool measured_ = false;
  mutable std::optional<std::uint64_t> length_;
  std::uint64_t sent_ = 0;
};

}  // namespace platform::http
