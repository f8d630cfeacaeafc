/*
 * Fills 16 bytes from the kernel's random source, marks them as version 4 and prints them in
 * stored order.
 */
#include "platform/system/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/system/Errors.h"

namespace platform::system {

Guid Guid::NewGuid() {
  Guid guid;
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it already has.
  while (got < guid.bytes_.size()) {
    const ssize_t read = getrandom(guid.bytes_.data() + got, guid.bytes_.size() - got, 0);
    if (read < 0) {
      if (errno == EINTR) continue;
      throw Exception(std::string("cannot read the system's random source: ") +
                      std::strerror(errno));
    }
    got += static_cast<std::size_t>(read);
  }
  // Six bits are fixed and 122 stay random: 0xFF becomes 0x4F here and 0xBF in byte 8.
  guid.bytes_[6] = static_cast<std::uint8_t>((guid.bytes_[6] & 0x0F) | 0x40);  // version 4
  guid.bytes_[8] = static_cast<std::uint8_t>((guid.bytes_[8] & 0x3F) | 0x80);  // RFC variant
  return guid;
}

std::string Guid::ToString() const {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes_[i] >> 4];
    text += kDigits[bytes_[i] & 0x0F];
  }
  return text;
}

}  // namespace platform::system
