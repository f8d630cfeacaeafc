/*
 * Owns one descriptor: Size asks the system each time, Read advances the descriptor's own offset,
 * and Close leaves fd_ at -1, on which the other two fail.
 */
#include "platform/pickers/RandomAccessStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/Errors.h"

namespace platform::pickers {

namespace {

[[noreturn]] void Fail(const char* what, int error) {
  throw system::IOException(std::string(what) + ": " + std::strerror(error));
}

}  // namespace

RandomAccessStream::~RandomAccessStream() {
  Close();
}

std::uint64_t RandomAccessStream::Size() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) Fail("cannot read the file's size", errno);
  return static_cast<std::uint64_t>(status.st_size);
}

std::vector<std::uint8_t> RandomAccessStream::Read(std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  // One read call may return less than was asked for, so only 0 counts as the end. Asking for 10
  // bytes of a 6-byte file gets 6, then 0, and the vector shrinks to 6.
  while (got < bytes.size()) {
    const ssize_t read = ::read(fd_, bytes.data() + got, bytes.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) Fail("cannot read the file", errno);
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

void RandomAccessStream::Close() noexcept {
  if (fd_ >= 0) close(fd_);
  // Keeps the destructor from closing a number that may since belong to another file.
  fd_ = -1;
}

}  // namespace platform::pickers
