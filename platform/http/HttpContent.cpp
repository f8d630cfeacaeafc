/*
 * Drains a body through the virtual Read in pieces of up to 16384 bytes.
 */
#include "platform/http/HttpContent.h"

namespace platform::http {

std::string HttpContent::ReadToEnd() {
  std::string body;
  char buffer[16384];
  while (const std::size_t read = Read(buffer)) body.append(buffer, read);
  return body;
}

}  // namespace platform::http
