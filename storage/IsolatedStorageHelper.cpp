/*
 * Keeps the settings in a shared dictionary that the register reads and writes in memory, while
 * loading and saving move it as a whole through IsolatedStorage. Changes made through set_Item
 * reach the file only when SaveSetting is called.
 */
#include "storage/IsolatedStorageHelper.h"

#include <utility>

#include "platform/storage/IsolatedStorageFile.h"
#include "platform/system/Errors.h"
#include "storage/IsolatedStorage.h"

namespace MelvatroKiosk {

namespace {

using platform::system::Object;
using platform::system::ObjectDictionary;

constexpr const char* kSettingsFile = "setting.bp";

// The reference points into the caller's optional, so it must not be kept longer than that.
const std::string& RequireKey(const std::optional<std::string>& key) {
  if (!key) throw platform::system::ArgumentNullException("key");
  return *key;
}

}  // namespace

const IsolatedStorageHelper::IsolatedStorageRegister IsolatedStorageHelper::mySettingsRegister;

std::shared_ptr<ObjectDictionary>& IsolatedStorageHelper::mySettings() {
  static std::shared_ptr<ObjectDictionary> settings = std::make_shared<ObjectDictionary>();
  return settings;
}

Object IsolatedStorageHelper::IsolatedStorageRegister::get_Item(
    const std::optional<std::string>& key) const {
  const Object* value = mySettings()->Find(RequireKey(key));
  // An absent key and a key stored with null both read as an empty Object, so callers cannot tell
  // them apart.
  return value != nullptr ? *value : Object{};
}

void IsolatedStorageHelper::IsolatedStorageRegister::set_Item(const std::optional<std::string>& key,
                                                              Object value) const {
  mySettings()->Set(RequireKey(key), std::move(value));
}

void IsolatedStorageHelper::LoadSetting() {
  auto loaded = IsolatedStorage().LoadFile<std::shared_ptr<ObjectDictionary>>(kSettingsFile);
  // The pointer is never left null here, because the register's methods dereference it without a
  // check.
  mySettings() = loaded != nullptr ? std::move(loaded) : std::make_shared<ObjectDictionary>();
}

void IsolatedStorageHelper::SaveSetting() {
  IsolatedStorage().SaveFile(kSettingsFile, mySettings());
}

void IsolatedStorageHelper::RemoveSetting() {
  platform::storage::IsolatedStorageFile::GetUserStoreForApplication().Remove();
}

}  // namespace MelvatroKiosk
