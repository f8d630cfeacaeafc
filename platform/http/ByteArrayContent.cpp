/*
 * Serves a body from memory in two independent ways: Read hands it out piecemeal and advances
 * position_, while the text methods decode the whole body wherever that position stands.
 */
#include "platform/http/ByteArrayContent.h"

#include <algorithm>
#include <cstring>

#include "platform/http/TextDecoding.h"

namespace platform::http {

ByteArrayContent::ByteArrayContent(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

std::size_t ByteArrayContent::Read(std::span<char> buffer) {
  // position_ never passes the size, so the subtraction cannot wrap. Ten bytes read through a
  // 4-byte buffer give 4, 4, 2, then 0.
  const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
  if (count > 0) std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

std::string ByteArrayContent::ReadAsString() const {
  const auto& type = Headers().ContentType();
  return DecodeText(bytes_, type ? type->CharSet() : std::nullopt);
}

asio::awaitable<std::string> ByteArrayContent::ReadAsStringAsync() const {
  co_return ReadAsString();
}

}  // namespace platform::http
