#include "platform/http/Base64Content.h"

namespace platform::http {

Base64Content::Base64Content(std::string text)
    : text_(std::move(text)), length_(system::Base64DecodedLength(text_)), decoder_(text_) {}

std::size_t Base64Content::Read(std::span<char> buffer) {
  if (read_ == length_) return 0;
  const std::size_t count =
      decoder_.Read({reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
  read_ += count;
  if (read_ == length_) std::string().swap(text_);  // the decoder is not asked again
  return count;
}

}  // namespace platform::http
