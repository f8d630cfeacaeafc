#pragma once
// The settings store: one process-wide dictionary from text keys (compared exactly) to values
// of any kind, read and written by key through mySettingsRegister, loaded from and saved to the
// file "setting.bp" of the isolated store only on request, as a whole. The dictionary is not
// synchronised: use the store from one thread at a time.

#include <memory>
#include <optional>
#include <string>

#include "platform/system/Object.h"
#include "platform/system/ObjectDictionary.h"

namespace MelvatroKiosk {

class IsolatedStorageHelper {
 public:
  // The names of the keys the application uses. The operations accept any key.
  static constexpr const char* UserID = "UserID";
  static constexpr const char* Remember = "Remember";
  static constexpr const char* BizCd = "BizCd";
  static constexpr const char* WkPlcId_Sort = "WkPlcId_Sort";
  static constexpr const char* WkPlcNm_Sort = "WkPlcNm_Sort";
  static constexpr const char* PlcDivNm_Sort = "PlcDivNm_Sort";
  static constexpr const char* WkPlcId_Pre = "WkPlcId_Pre";
  static constexpr const char* WkPlcNm_Pre = "WkPlcNm_Pre";
  static constexpr const char* PlcDivNm_Pre = "PlcDivNm_Pre";
  static constexpr const char* WkPlcId_Process = "WkPlcId_Process";
  static constexpr const char* WkPlcNm_Process = "WkPlcNm_Process";
  static constexpr const char* PlcDivNm_Process = "PlcDivNm_Process";
  static constexpr const char* SerialPort01 = "Scale_Port";
  static constexpr const char* SerialPort02 = "Scanner_Port";

  // The indexer over the current settings dictionary: each access acts on the dictionary the
  // store holds at that moment, never on a copy.
  class IsolatedStorageRegister {
   public:
    IsolatedStorageRegister() = default;
    // The value stored under the key, which may be null, or null when the key is absent; a read
    // never adds an entry. Fails with ArgumentNullException ("key") for a null key.
    platform::system::Object get_Item(const std::optional<std::string>& key) const;
    // Replaces or adds the entry, in memory only. Fails with ArgumentNullException ("key") for a
    // null key.
    void set_Item(const std::optional<std::string>& key, platform::system::Object value) const;
  };

  static const IsolatedStorageRegister mySettingsRegister;

  IsolatedStorageHelper() = default;

  // Replaces the dictionary with the one stored in "setting.bp", or with an empty one when the
  // file is missing, empty, damaged or holds something else. A failure to obtain the store
  // reaches the caller and keeps the dictionary as it was.
  static void LoadSetting();
  // Writes the whole dictionary, null values included, to "setting.bp"; a failed save is not
  // reported. A failure to obtain the store reaches the caller.
  static void SaveSetting();
  // Deletes the whole isolated store, every file in it; the dictionary in memory stays. Fails
  // with IsolatedStorageException while a file of the store is held open.
  static void RemoveSetting();

 private:
  // Created on first use, once, even when two threads come first at the same time.
  static std::shared_ptr<platform::system::ObjectDictionary>& mySettings();
};

}  // namespace MelvatroKiosk
