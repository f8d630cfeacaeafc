#pragma once
// A file the user picked: its name, and opening it for reading.

#include <asio/awaitable.hpp>
#include <istream>
#include <memory>
#include <string>

#include "platform/pickers/RandomAccessStream.h"

namespace platform::pickers {

enum class FileAccessMode { Read = 0 };

class StorageFile {
 public:
  // The regular file at `path`. Anything else (nothing there, a directory, a device, a pipe)
  // raises an IOException naming the path.
  static std::shared_ptr<StorageFile> GetFileFromPath(const std::string& path);

  // The last component of the path, extension included ("receipt.JPG").
  const std::string& Name() const noexcept { return name_; }
  const std::string& Path() const noexcept { return path_; }

  // Each opening is a descriptor of its own, positioned at the start; both fail with an
  // IOException. They complete without waiting.
  asio::awaitable<std::shared_ptr<RandomAccessStream>> OpenAsync(FileAccessMode mode) const;
  asio::awaitable<std::unique_ptr<std::istream>> OpenStreamForReadAsync() const;

 private:
  StorageFile(std::string path, std::string name);
  // Opens the file for reading, refusing anything but a regular file.
  int OpenForReading() const;

  std::string path_;
  std::string name_;
};

}  // namespace platform::pickers
