#pragma once
// A body held in memory, such as an image to upload or a buffered answer.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/HttpContent.h"

namespace platform::http {

class ByteArrayContent : public HttpContent {
 public:
  // No content type until one is set.
  explicit ByteArrayContent(std::vector<std::uint8_t> bytes);

  std::optional<std::uint64_t> TryComputeLength() const override { return bytes_.size(); }
  std::size_t Read(std::span<char> buffer) override;

  const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }

  // The whole body as UTF-8 text, decoded by the character set that the content type
  // declares, else by a byte-order mark at its start (which is dropped), else as UTF-8.
  // Malformed bytes become U+FFFD. A character set the system does not know raises an
  // InvalidOperationException.
  std::string ReadAsString() const;
  // The same; the body is in memory already, so this completes without waiting.
  asio::awaitable<std::string> ReadAsStringAsync() const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace platform::http
