#pragma once
// The typed file store: whole objects saved to and loaded from named files of the application's
// per-user isolated store, in the [MS-NRBF] binary format. Both operations run on the caller's
// thread. A failure of the file work is reported by the result (false, or the type's default
// value) and by the error's message as one line on standard output; only a failure to obtain
// the store reaches the caller.

#include <functional>
#include <optional>
#include <string>

#include "platform/storage/Boxing.h"
#include "platform/storage/RootObject.h"

namespace MelvatroKiosk {

class IsolatedStorage {
 public:
  IsolatedStorage() = default;

  // Writes data into the file from its first byte; the file is created when missing and never
  // shortened, so bytes of a longer earlier save stay behind the new stream's end. True only
  // when the file was opened, the whole object written and the file closed without error.
  template <typename T>
  bool SaveFile(const std::optional<std::string>& path, const T& data) {
    return Save(path, platform::storage::Boxing<T>::Box(data));
  }

  // The object stored in the file, or T's default value (null, zero) on any failure, also when
  // the file holds an object of another type. A missing file is created empty.
  template <typename T>
  T LoadFile(const std::optional<std::string>& path) {
    T result{};
    const bool loaded = Load(path, [&result](platform::storage::RootObject&& root) {
      result = platform::storage::Boxing<T>::Unbox(std::move(root));
    });
    return loaded ? result : T{};
  }

 private:
  bool Save(const std::optional<std::string>& path, const platform::storage::RootObject& data);
  bool Load(const std::optional<std::string>& path,
            const std::function<void(platform::storage::RootObject&&)>& take);
};

}  // namespace MelvatroKiosk
