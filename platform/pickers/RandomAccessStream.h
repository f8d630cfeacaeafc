#pragma once
// An open file read from its current position, with its size.

#include <cstdint>
#include <vector>

namespace platform::pickers {

class RandomAccessStream {
 public:
  // Takes over the open descriptor `fd`.
  explicit RandomAccessStream(int fd) noexcept : fd_(fd) {}
  ~RandomAccessStream();
  RandomAccessStream(const RandomAccessStream&) = delete;
  RandomAccessStream& operator=(const RandomAccessStream&) = delete;

  // The file's size in bytes now. Fails with an IOException.
  std::uint64_t Size() const;

  // Reads up to `count` bytes from the current position on; fewer only at the end of the
  // file. Fails with an IOException, also once the stream is closed.
  std::vector<std::uint8_t> Read(std::uint32_t count);

  // Closing twice does nothing.
  void Close() noexcept;

 private:
  int fd_;
};

}  // namespace platform::pickers
