/*
 * Opens a named file inside the store under a lock and presents it as a standard stream. The
 * constructor runs OpenLocked, which checks its arguments, maps the name to a path below the root,
 * then opens, locks and if asked truncates the file. The descriptor goes to buffer_, which owns it
 * from then on, and closing it also ends the lock.
 */
#include "platform/storage/IsolatedStorageFileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "platform/system/Errors.h"

namespace platform::storage {

namespace {

constexpr const char* kNotPermitted = "Operation not permitted on IsolatedStorageFileStream.";

// The file's place inside the store, or nullopt for a name that would leave it.
std::optional<std::filesystem::path> RelativePath(std::string_view name) {
  const auto start = name.find_first_not_of("\\/");
  std::filesystem::path relative;
  // A name of separators alone, such as "//", gives an empty path, which OpenLocked refuses.
  if (start == std::string_view::npos) return relative;
  name.remove_prefix(start);
  // For "\logs\\a.txt" the first separator is already gone; the loop takes "logs", skips the empty
  // part and takes "a.txt", giving logs/a.txt.
  while (!name.empty()) {
    const auto end = name.find_first_of("\\/");
    const std::string_view part = name.substr(0, end);
    // The whole part must be ".." to be refused; "..a" is an ordinary name.
    if (part == "..") return std::nullopt;
    if (!part.empty()) relative /= std::string(part);
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  if (name.empty() && !relative.empty()) relative /= "";  // a trailing separator names a folder
  return relative;
}

int OpenFlags(FileMode mode, FileAccess access) {
  // O_CLOEXEC keeps the descriptor, and the lock that goes with it, from passing to a program
  // started by exec.
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (mode) {
    case FileMode::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileMode::Create:
      flags |= O_CREAT | O_TRUNC;
      break;
    // No flag is needed: without O_CREAT the open fails when the file is missing.
    case FileMode::Open:
      break;
    case FileMode::OpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileMode::Truncate:
      flags |= O_TRUNC;
      break;
    case FileMode::Append:
      // O_APPEND sends each write to the current end of the file, whatever the offset was.
      flags |= O_CREAT | O_APPEND;
      break;
  }
  return flags;
}

int OpenLocked(const std::optional<std::string>& path, FileMode mode, FileAccess access,
               FileShare share, const IsolatedStorageFile& store) {
  if (!path) throw system::ArgumentNullException("path");
  // Just these two spellings count as bad arguments; "/" gets past this test and is refused below
  // for its empty relative path.
  if (path->empty() || *path == "\\")
    throw system::ArgumentException("Path must be a valid file name.");
  if (!store.Exists())
    throw system::InvalidOperationException("Store must be open for this operation.");
  const auto relative = RelativePath(*path);
  if (!relative || relative->empty()) throw system::IsolatedStorageException(kNotPermitted);

  const std::filesystem::path file = store.RootDirectory() / *relative;
  // Truncation waits until the lock is held, so a refused open leaves the file as it was.
  const int flags = OpenFlags(mode, access);
  const int fd = ::open(file.c_str(), flags & ~O_TRUNC, 0666);
  if (fd < 0) throw system::IsolatedStorageException(kNotPermitted);

  // Two opens with Read access and Read sharing can coexist; a third with Write access needs the
  // exclusive lock and is refused.
  const bool sharedLock =
      access == FileAccess::Read && (share == FileShare::Read || share == FileShare::ReadWrite);
  struct stat info {};
  // The tests run left to right and stop at the first failure, so a folder or device is turned
  // away before it is locked, and the file is emptied only under the lock.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::flock(fd, (sharedLock ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 ||
      ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    throw system::IsolatedStorageException(kNotPermitted);
  }
  return fd;
}

}  // namespace

IsolatedStorageFileStream::IsolatedStorageFileStream(const std::optional<std::string>& path,
                                                     FileMode mode, FileAccess access,
                                                     FileShare share, int bufferSize,
                                                     const IsolatedStorageFile& store)
    : std::iostream(nullptr),
      buffer_(OpenLocked(path, mode, access, share, store),
              bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 1) {
  // The base class is built before buffer_ exists, so it starts with a null buffer, which sets
  // badbit. Attaching the real buffer clears that bit; otherwise enabling exceptions for it below
  // would throw at once.
  rdbuf(&buffer_);
  // Errors of the buffer reach the caller as the buffer's own exceptions.
  exceptions(std::ios::badbit);
}

void IsolatedStorageFileStream::Close() {
  flush();
  // Calling Close again with nothing written in between finds an empty buffer and no descriptor,
  // and does nothing.
  buffer_.Close();
}

}  // namespace platform::storage
