/*
 * Represents a regular file by its path and opens it on demand. GetFileFromPath checks the path
 * but keeps nothing open, so OpenForReading checks again for each open, as the path may by then
 * lead elsewhere. The descriptor it returns passes to the RandomAccessStream or DescriptorStream
 * built on it, which closes it.
 */
#include "platform/pickers/StorageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <filesystem>

#include "platform/system/Errors.h"

namespace platform::pickers {

namespace {

// An istream that owns the buffer over the descriptor, which owns the descriptor.
class DescriptorStream : public std::istream {
 public:
  // The base is constructed before buffer_ exists, so it starts with no buffer; rdbuf then
  // attaches the real one and clears the error state that the null buffer had set.
  explicit DescriptorStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in) {
    rdbuf(&buffer_);
  }

 private:
  __gnu_cxx::stdio_filebuf<char> buffer_;
};

}  // namespace

StorageFile::StorageFile(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {}

std::shared_ptr<StorageFile> StorageFile::GetFileFromPath(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    throw system::IOException("cannot open " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) throw system::IOException(path + " is not a regular file");
  std::string name = std::filesystem::path(path).filename().string();
  return std::shared_ptr<StorageFile>(new StorageFile(path, std::move(name)));
}

int StorageFile::OpenForReading() const {
  // Not blocking: a pipe put in the file's place must not hold up the UI thread.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw system::IOException("cannot open " + path_ + ": " + std::strerror(errno));
  struct stat status {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that will
  // be read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw system::IOException(path_ + " is not a regular file");
  }
  // Only the open had to be non-blocking; the readers get an ordinary blocking descriptor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

asio::awaitable<std::shared_ptr<RandomAccessStream>> StorageFile::OpenAsync(
    FileAccessMode /*mode*/) const {
  // Nothing here suspends: the file is opened on the awaiting thread, read-only whatever the mode,
  // and a failure is raised at the co_await.
  co_return std::make_shared<RandomAccessStream>(OpenForReading());
}

asio::awaitable<std::unique_ptr<std::istream>> StorageFile::OpenStreamForReadAsync() const {
  co_return std::make_unique<DescriptorStream>(OpenForReading());
}

}  // namespace platform::pickers
