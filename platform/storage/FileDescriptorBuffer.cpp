/*
 * Backs a standard stream buffer with read and write calls on one descriptor, using separate
 * memory for each direction. Reads refill the get area when it runs dry. Written characters
 * collect in the put area until it is full, the stream is synchronized or Close runs, and all
 * three paths end in Flush. A negative fd_ marks the buffer as closed.
 */
#include "platform/storage/FileDescriptorBuffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/Errors.h"

namespace platform::storage {

namespace {
[[noreturn]] void ThrowIo(const char* what, int error) {
  throw system::IOException(std::string(what) + ": " + std::strerror(error));
}
}  // namespace

// A size of 0 becomes 1, because overflow needs room for a character after flushing. The write
// buffer copies its size from readBuffer_, which must therefore stay declared before it.
FileDescriptorBuffer::FileDescriptorBuffer(int fd, std::size_t bufferSize)
    : fd_(fd), readBuffer_(bufferSize > 0 ? bufferSize : 1), writeBuffer_(readBuffer_.size()) {
  setg(readBuffer_.data(), readBuffer_.data(), readBuffer_.data());
  setp(writeBuffer_.data(), writeBuffer_.data() + writeBuffer_.size());
}

FileDescriptorBuffer::~FileDescriptorBuffer() {
  try {
    Close();
  } catch (...) {  // a destructor cannot report; Close() is the way to learn of the failure
  }
}

void FileDescriptorBuffer::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  try {
    Flush();
  } catch (...) {
    // Cleared before the rethrow, so that the destructor's Close returns at once and does not
    // close a number the system may have reused.
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) ThrowIo("The file could not be closed", errno);
}

FileDescriptorBuffer::int_type FileDescriptorBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  ssize_t count;
  do {
    count = ::read(fd_, readBuffer_.data(), readBuffer_.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) ThrowIo("The file could not be read", errno);
  if (count == 0) return traits_type::eof();
  setg(readBuffer_.data(), readBuffer_.data(), readBuffer_.data() + count);
  // The conversion keeps a byte 0xFF distinct from eof.
  return traits_type::to_int_type(*gptr());
}

FileDescriptorBuffer::int_type FileDescriptorBuffer::overflow(int_type c) {
  Flush();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  // Returning eof would signal failure, so a call with eof as its argument gets another value
  // back.
  return traits_type::not_eof(c);
}

int FileDescriptorBuffer::sync() {
  Flush();
  return 0;
}

void FileDescriptorBuffer::Flush() {
  const char* next = pbase();
  while (next < pptr()) {
    // Reached only with bytes pending, so flushing an empty buffer after Close succeeds.
    if (fd_ < 0) ThrowIo("The file could not be written", EBADF);
    const ssize_t count = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
    if (count < 0) {
      if (errno == EINTR) continue;
      ThrowIo("The file could not be written", errno);
    }
    // The system may take less than asked: if 60 of 100 bytes go out, the next round offers the
    // other 40.
    next += count;
  }
  setp(writeBuffer_.data(), writeBuffer_.data() + writeBuffer_.size());
}

}  // namespace platform::storage
