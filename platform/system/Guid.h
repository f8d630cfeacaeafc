#pragma once
// A globally unique identifier: 128 bits, here always a random one (RFC 9562 version 4).

#include <array>
#include <cstdint>
#include <string>

namespace platform::system {

class Guid {
 public:
  // A new random identifier from the system's random source. Fails with an Exception in the
  // unlikely case that the source cannot be read.
  static Guid NewGuid();

  // 36 characters: 32 lowercase hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens.
  std::string ToString() const;

  const std::array<std::uint8_t, 16>& Bytes() const noexcept { return bytes_; }

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform::system
