#pragma once
// A body given as Base64 text and sent as the bytes it decodes to, decoded while it is sent:
// the bytes are never held whole, next to the text they come from. The text is released once
// its last byte has been read, while the transfer still waits for the answer.

#include <string>

#include "platform/http/HttpContent.h"
#include "platform/system/Base64.h"

namespace platform::http {

class Base64Content : public HttpContent {
 public:
  // Checks `text` as system::FromBase64String does and fails with its FormatException, so a
  // text that is not Base64 fails before anything is sent. No content type until one is set.
  explicit Base64Content(std::string text);

  std::optional<std::uint64_t> TryComputeLength() const override { return length_; }
  std::size_t Read(std::span<char> buffer) override;

 private:
  std::string text_;
  std::size_t length_;
  std::size_t read_ = 0;
  system::Base64Decoder decoder_;
};

}  // namespace platform::http
