#pragma once
// How a file of the isolated store is opened, with the values of .NET's FileMode, FileAccess and
// FileShare.

namespace platform::storage {

enum class FileMode {
  CreateNew = 1,
  Create = 2,
  Open = 3,
  OpenOrCreate = 4,
  Truncate = 5,
  Append = 6
};
enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
// Which opens of the same file other opens may make while this one holds it.
enum class FileShare { None = 0, Read = 1, Write = 2, ReadWrite = 3 };

}  // namespace platform::storage
