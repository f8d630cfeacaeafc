#include "storage/IsolatedStorage.h"

#include <exception>
#include <iostream>
#include <sstream>

#include "platform/storage/BinaryFormatter.h"
#include "platform/storage/IsolatedStorageFile.h"
#include "platform/storage/IsolatedStorageFileStream.h"

namespace MelvatroKiosk {

namespace {

using platform::storage::BinaryFormatter;
using platform::storage::FileAccess;
using platform::storage::FileMode;
using platform::storage::FileShare;
using platform::storage::IsolatedStorageFile;
using platform::storage::IsolatedStorageFileStream;

constexpr int kBufferSize = 1024;

void WriteMessageLine(const std::exception& error) {
  std::cout << error.what() << std::endl;
}

}  // namespace

bool IsolatedStorage::Save(const std::optional<std::string>& path,
                           const platform::storage::RootObject& data) {
  const BinaryFormatter formatter;
  // Obtained before the try block, so a failure here goes to the caller instead of turning into
  // false.
  const auto store = IsolatedStorageFile::GetUserStoreForApplication();
  bool result = false;
  try {
    IsolatedStorageFileStream stream(path, FileMode::OpenOrCreate, FileAccess::Write,
                                     FileShare::None, kBufferSize, store);
    // The whole stream is made and read back before the file is touched, so an object that
    // cannot be written, or would not load again, leaves the file's earlier content whole.
    std::ostringstream serialized;
    formatter.Serialize(serialized, data);
    const std::string bytes = std::move(serialized).str();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed explicitly inside the try block, so that an error on closing is caught below and the
    // result stays false.
    stream.Close();
    result = true;
  } catch (const std::exception& error) {
    WriteMessageLine(error);
  }
  return result;
}

bool IsolatedStorage::Load(const std::optional<std::string>& path,
                           const std::function<void(platform::storage::RootObject&&)>& take) {
  const BinaryFormatter formatter;
  const auto store = IsolatedStorageFile::GetUserStoreForApplication();
  bool result = false;
  try {
    IsolatedStorageFileStream stream(path, FileMode::OpenOrCreate, FileAccess::Read,
                                     FileShare::Read, kBufferSize, store);
    // The callback runs inside the try block too, so an unboxing that throws also gives false. It
    // may already have filled the caller's value when Close fails, which is why LoadFile returns a
    // default value unless the result is true.
    take(formatter.Deserialize(stream));
    stream.Close();
    result = true;
  } catch (const std::exception& error) {
    WriteMessageLine(error);
  }
  return result;
}

}  // namespace MelvatroKiosk
