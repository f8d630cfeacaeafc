#pragma once
// A file of the isolated store, opened by name with a creation rule, an access, a sharing grant
// and a buffer size. The sharing is enforced across threads and processes by a lock that
// belongs to this open alone and is never waited for: an open that would conflict with
// another fails at once. An open that only reads and lets others read takes a shared lock;
// every other open takes an exclusive one (stricter than a grant to share writing asks for).
//
// A name is taken relative to the store's root once its leading "\" and "/" are removed; "\"
// separates folders as "/" does. Folders are not created. A name with a ".." folder, which
// would leave the store, is refused like a name whose folder does not exist.

#include <iostream>
#include <optional>
#include <string>

#include "platform/storage/FileDescriptorBuffer.h"
#include "platform/storage/FileOptions.h"
#include "platform/storage/IsolatedStorageFile.h"

namespace platform::storage {

class IsolatedStorageFileStream : public std::iostream {
 public:
  // Fails with ArgumentNullException ("path") for no name, ArgumentException "Path must be a
  // valid file name." for "" and "\", InvalidOperationException "Store must be open for this
  // operation." when the store's folder is gone, and IsolatedStorageException "Operation not
  // permitted on IsolatedStorageFileStream." when the file cannot be opened or locked.
  IsolatedStorageFileStream(const std::optional<std::string>& path, FileMode mode,
                            FileAccess access, FileShare share, int bufferSize,
                            const IsolatedStorageFile& store);
  // Closes the file if Close() has not; a failure then goes unreported.
  ~IsolatedStorageFileStream() override = default;

  // Writes out the buffer and closes the file, releasing its lock. Throws IOException on
  // failure. Read and write errors before it throw IOException from the stream operations.
  void Close();

 private:
  FileDescriptorBuffer buffer_;
};

}  // namespace platform::storage
