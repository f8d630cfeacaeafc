#pragma once
// A stream buffer over a file descriptor it owns, with a buffer of a given size for each
// direction. Read and write errors throw IOException with the system's reason.

#include <streambuf>
#include <vector>

namespace platform::storage {

class FileDescriptorBuffer : public std::streambuf {
 public:
  FileDescriptorBuffer(int fd, std::size_t bufferSize);
  ~FileDescriptorBuffer() override;
  FileDescriptorBuffer(const FileDescriptorBuffer&) = delete;
  FileDescriptorBuffer& operator=(const FileDescriptorBuffer&) = delete;

  // Writes out what is buffered and closes the descriptor; throws IOException when either
  // fails (the descriptor is closed all the same). Closing twice does nothing.
  void Close();
  bool IsOpen() const noexcept { return fd_ >= 0; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Flush();

  int fd_;
  std::vector<char> readBuffer_;
  std::vector<char> writeBuffer_;
};

}  // namespace platform::storage
