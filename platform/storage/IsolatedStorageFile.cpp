/*
 * Finds, creates and removes the per-user store folder. GetUserStoreForApplication derives the
 * path from the environment, or from the user database when HOME is unusable, and creates the
 * missing levels before it hands out an object that holds just the path. Remove works in two
 * passes: it locks the regular files it can open, then deletes the tree with those locks still
 * held. This works only because the store's streams take flock locks on the same files.
 */
#include "platform/storage/IsolatedStorageFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/Errors.h"

namespace platform::storage {

namespace {

using system::IsolatedStorageException;

std::filesystem::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  // getpwuid_r places the strings that entry points to in this buffer, so it must live until
  // pw_dir has been copied into the returned path.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A result of 0 with found still null means that the user has no entry, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir == '/') {
    return found->pw_dir;
  }
  throw IsolatedStorageException(
      "Unable to determine the identity of the current user: no home "
      "folder is known.");
}

// XDG_DATA_HOME counts only as an absolute path, as the base directory rules say.
std::filesystem::path DataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return data;
  }
  return HomeDirectory() / ".local" / "share";
}

void CreateDirectories(const std::filesystem::path& path) {
  std::filesystem::path current;
  // For /home/u/.local this tries /, /home, /home/u and /home/u/.local in turn. Levels that exist
  // answer EEXIST and keep their mode.
  for (const auto& part : path) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      throw IsolatedStorageException("Unable to create the store directory " + path.string() +
                                     ": " + std::strerror(errno));
    }
  }
  // EEXIST also comes back when a plain file has the name, so the finished path is checked to be a
  // folder.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw IsolatedStorageException("Unable to create the store directory " + path.string() +
                                   ": it is not a directory.");
  }
}

// Descriptors holding an exclusive lock on each file of the store, so that no stream can open
// one while the store is removed. Closing a descriptor drops its lock.
class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles() {
    for (int fd : fds_) ::close(fd);
  }

  // False when another open holds the file.
  bool Hold(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting, as it would on a FIFO, and O_NOFOLLOW makes it fail
    // on a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return true;  // unreadable by us, so not opened by a stream of ours either
    // Recorded before the lock is tried, so the destructor closes the descriptor even when the
    // lock is refused.
    fds_.push_back(fd);
    // A flock lock belongs to the open, not to the process, so a stream in this same process
    // conflicts too.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }

 private:
  std::vector<int> fds_;
};

}  // namespace

IsolatedStorageFile IsolatedStorageFile::GetUserStoreForApplication() {
  std::filesystem::path root = DataHome() / "melvatro-kiosk" / "IsolatedStorage";
  CreateDirectories(root);
  return IsolatedStorageFile(std::move(root));
}

bool IsolatedStorageFile::Exists() const {
  // With an error_code, a folder that is missing or cannot be examined gives false instead of an
  // exception.
  std::error_code error;
  return std::filesystem::is_directory(root_, error);
}

void IsolatedStorageFile::Remove() const {
  if (!Exists()) return;
  const std::string failure = "Unable to remove the isolated store " + root_.string();
  // Must outlive remove_all below, since its destructor gives up the locks.
  HeldFiles held;
  std::error_code error;
  // A failed step sets error and ends the walk, and the check after the loop then stops the
  // removal before anything is deleted.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && !held.Hold(it->path())) {
      throw IsolatedStorageException(failure + ": the file " + it->path().string() + " is in use.");
    }
  }
  if (error) throw IsolatedStorageException(failure + ": " + error.message());
  std::filesystem::remove_all(root_, error);
  if (error) throw IsolatedStorageException(failure + ": " + error.message());
}

}  // namespace platform::storage
