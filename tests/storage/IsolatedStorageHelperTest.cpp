/*
 * Checks how the settings that IsolatedStorageHelper keeps in memory relate to their file,
 * "setting.bp". Loading replaces the entries in memory, saving writes them out, and removing
 * deletes the whole store on disk but leaves memory as it is. The entries are static and outlive a
 * test, while each test has its own temporary store, so the fixture first loads from the empty
 * store to clear what an earlier test left. Unreadable content is told on standard output, whereas
 * a store that cannot be obtained makes the call throw.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/IsolatedStorageFile.h"
#include "platform/system/Errors.h"
#include "storage/IsolatedStorage.h"
#include "storage/IsolatedStorageHelper.h"
#include "tests/platform/storage/HoldingProcess.h"
#include "tests/platform/storage/TemporaryHome.h"

namespace MelvatroKiosk {
namespace {

using melvatro::testing::HoldingProcess;
using melvatro::testing::ReadFile;
using melvatro::testing::TemporaryHome;
using melvatro::testing::WriteFile;
using platform::system::Null;
using platform::system::Object;
using platform::system::ObjectDictionary;
using Register = IsolatedStorageHelper::IsolatedStorageRegister;

// Short name for the static register; a const reference is enough, as set_Item can be called
// through it too.
const Register& Settings() {
  return IsolatedStorageHelper::mySettingsRegister;
}

// The dictionary "setting.bp" holds, read past the settings store.
std::shared_ptr<ObjectDictionary> StoredSettings() {
  ::testing::internal::CaptureStdout();
  // Goes through a separate IsolatedStorage, so the entries in memory stay untouched. The capture
  // around it keeps the load's messages out of the test output; googletest allows one such capture
  // at a time, so it must not run inside another.
  auto stored = IsolatedStorage().LoadFile<std::shared_ptr<ObjectDictionary>>("setting.bp");
  ::testing::internal::GetCapturedStdout();
  return stored;
}

class IsolatedStorageHelperTest : public ::testing::Test {
 protected:
  // Starts each test from an empty dictionary: the first load in a fresh store finds nothing.
  IsolatedStorageHelperTest() { EXPECT_EQ(Load(), "Attempting to deserialize an empty stream.\n"); }

  // LoadSetting, giving what it wrote on standard output.
  static std::string Load() {
    ::testing::internal::CaptureStdout();
    IsolatedStorageHelper::LoadSetting();
    return ::testing::internal::GetCapturedStdout();
  }

  std::filesystem::path File(const std::string& name) const { return home_.StoreRoot() / name; }

  // A member, so it is built before the constructor body runs, and the Load there already reads
  // the temporary store.
  TemporaryHome home_;
};

TEST(IsolatedStorageHelperFreshTest, AFreshProcessHoldsNoSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // runs the check in a new process
  // The entries are static and other tests of this process may have changed them, hence the new
  // process. Failed expectations inside the child would not reach the parent, so the child sums up
  // its findings in its exit status, with 0 only if they all hold.
  EXPECT_EXIT(
      {
        TemporaryHome home;
        bool allNull = true;
        for (const char* key :
             {IsolatedStorageHelper::UserID, IsolatedStorageHelper::Remember,
              IsolatedStorageHelper::BizCd, IsolatedStorageHelper::WkPlcId_Sort,
              IsolatedStorageHelper::WkPlcNm_Sort, IsolatedStorageHelper::PlcDivNm_Sort,
              IsolatedStorageHelper::WkPlcId_Pre, IsolatedStorageHelper::WkPlcNm_Pre,
              IsolatedStorageHelper::PlcDivNm_Pre, IsolatedStorageHelper::WkPlcId_Process,
              IsolatedStorageHelper::WkPlcNm_Process, IsolatedStorageHelper::PlcDivNm_Process,
              IsolatedStorageHelper::SerialPort01, IsolatedStorageHelper::SerialPort02, "other"}) {
          allNull = allNull && platform::system::IsNull(Settings().get_Item(key));
        }
        // A save before any load replaces what the file held with the empty dictionary.
        auto old = std::make_shared<ObjectDictionary>();
        old->Set("old", 1);
        IsolatedStorage().SaveFile("setting.bp", old);
        IsolatedStorageHelper::SaveSetting();
        const auto stored = StoredSettings();
        std::exit(allNull && stored != nullptr && stored->Count() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(IsolatedStorageHelperKeysTest, KeyConstantsHoldTheirTexts) {
  // Two texts differ from the names of their constants: SerialPort01 is "Scale_Port" and
  // SerialPort02 is "Scanner_Port". The texts are the keys in saved files, so changing one would
  // leave the entry saved under the old text unfound.
  const std::vector<std::pair<const char*, const char*>> keys = {
      {IsolatedStorageHelper::UserID, "UserID"},
      {IsolatedStorageHelper::Remember, "Remember"},
      {IsolatedStorageHelper::BizCd, "BizCd"},
      {IsolatedStorageHelper::WkPlcId_Sort, "WkPlcId_Sort"},
      {IsolatedStorageHelper::WkPlcNm_Sort, "WkPlcNm_Sort"},
      {IsolatedStorageHelper::PlcDivNm_Sort, "PlcDivNm_Sort"},
      {IsolatedStorageHelper::WkPlcId_Pre, "WkPlcId_Pre"},
      {IsolatedStorageHelper::WkPlcNm_Pre, "WkPlcNm_Pre"},
      {IsolatedStorageHelper::PlcDivNm_Pre, "PlcDivNm_Pre"},
      {IsolatedStorageHelper::WkPlcId_Process, "WkPlcId_Process"},
      {IsolatedStorageHelper::WkPlcNm_Process, "WkPlcNm_Process"},
      {IsolatedStorageHelper::PlcDivNm_Process, "PlcDivNm_Process"},
      {IsolatedStorageHelper::SerialPort01, "Scale_Port"},
      {IsolatedStorageHelper::SerialPort02, "Scanner_Port"},
  };
  for (const auto& [constant, text] : keys) EXPECT_STREQ(constant, text);
}

TEST_F(IsolatedStorageHelperTest, EntriesAreWrittenAndReadByExactKey) {
  // The constant and the literal "UserID" are one key, so "second" replaces "first"; "userid" is a
  // separate entry because case counts.
  Settings().set_Item(IsolatedStorageHelper::UserID, std::string("first"));
  Settings().set_Item("UserID", std::string("second"));
  Settings().set_Item("userid", std::string("lower"));
  Settings().set_Item("", 7);
  // A stored null reads just like an absent key. Only ContainsKey on the saved dictionary, at the
  // end, tells them apart.
  Settings().set_Item("Nothing", Null{});
  EXPECT_EQ(Settings().get_Item("UserID"), Object(std::string("second")));
  EXPECT_EQ(Settings().get_Item("userid"), Object(std::string("lower")));
  EXPECT_EQ(Settings().get_Item(""), Object(7));
  EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("Nothing")));
  EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("Absent")));

  // The first round reads and the second writes with no key; both must fail with the same message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0) {
        Settings().get_Item(std::nullopt);
      } else {
        Settings().set_Item(std::nullopt, 1);
      }
      ADD_FAILURE() << "a null key was taken";
    } catch (const platform::system::ArgumentNullException& error) {
      EXPECT_STREQ(error.what(), "Value cannot be null. (Parameter 'key')");
    }
  }

  IsolatedStorageHelper::SaveSetting();
  const auto stored = StoredSettings();
  ASSERT_NE(stored, nullptr);
  // The four are "UserID", "userid", the empty key and "Nothing"; the refused null key has added
  // no entry either.
  EXPECT_EQ(stored->Count(), 4);  // no "Absent": reading does not add
  EXPECT_TRUE(stored->ContainsKey("Nothing"));
}

TEST_F(IsolatedStorageHelperTest, SaveThenLoadGivesTheSameSettings) {
  // The entries are texts, a bool and a null, so the round trip has to keep the type as well as
  // the value.
  Settings().set_Item("UserID", std::string("kim"));
  Settings().set_Item("Remember", true);
  Settings().set_Item("Scale_Port", std::string("/dev/ttyUSB0"));
  Settings().set_Item("Nothing", Null{});
  IsolatedStorageHelper::SaveSetting();
  // Changed only in memory after the save, so "kim" can come back from nowhere but the file.
  Settings().set_Item("UserID", std::string("changed"));
  // No output means that the file was read without trouble.
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(Settings().get_Item("UserID"), Object(std::string("kim")));
  EXPECT_EQ(Settings().get_Item("Remember"), Object(true));
  EXPECT_EQ(Settings().get_Item("Scale_Port"), Object(std::string("/dev/ttyUSB0")));
  EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("Nothing")));
}

TEST_F(IsolatedStorageHelperTest, LoadReplacesTheEntriesInMemory) {
  auto file = std::make_shared<ObjectDictionary>();
  file->Set("FromFile", 1);
  // Written past the helper, so that file and memory hold different entries before the load.
  ASSERT_TRUE(IsolatedStorage().SaveFile("setting.bp", file));
  Settings().set_Item("Unsaved", 2);
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(Settings().get_Item("FromFile"), Object(1));
  // Loading does not merge: an entry that existed only in memory is gone.
  EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("Unsaved")));
}

TEST_F(IsolatedStorageHelperTest, LoadOfAnEmptyOrDamagedFileLeavesNoSettings) {
  // An empty file, a stream cut off after five bytes and plain text. The '110' in the last message
  // is the code of the "n" that begins "not a stream". The second content passes its length
  // because it holds NUL bytes, at which a conversion from a bare literal would stop.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"", "Attempting to deserialize an empty stream.\n"},
      {std::string("\0\1\0\0\0", 5), "End of Stream encountered before parsing was completed.\n"},
      {"not a stream",
       "Binary stream '110' does not contain a valid BinaryHeader. Possible causes are invalid "
       "stream or object version change between serialization and deserialization.\n"},
  };
  for (const auto& [content, message] : files) {
    // Set again for each file, since the load before it has emptied the entries.
    Settings().set_Item("Before", 1);
    WriteFile(File("setting.bp"), content);
    // The message is the only sign of trouble: LoadSetting returns normally, and the old entry is
    // gone.
    EXPECT_EQ(Load(), message);
    EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("Before")));
  }
}

TEST_F(IsolatedStorageHelperTest, RemoveDeletesTheWholeStoreAndKeepsTheSettingsInMemory) {
  Settings().set_Item("UserID", std::string("kim"));
  IsolatedStorageHelper::SaveSetting();
  // A second file beside the settings, so that the store does not consist of "setting.bp" alone.
  ASSERT_TRUE(IsolatedStorage().SaveFile("other.bin", std::int32_t{1}));

  IsolatedStorageHelper::RemoveSetting();
  EXPECT_FALSE(std::filesystem::exists(home_.StoreRoot()));
  EXPECT_EQ(Settings().get_Item("UserID"), Object(std::string("kim")));

  IsolatedStorageHelper::SaveSetting();  // creates the store again
  // The one entry comes from memory, which the removal had left alone.
  EXPECT_EQ(StoredSettings()->Count(), 1);
  IsolatedStorageHelper::RemoveSetting();
  // With no file to read, the load empties memory too, unlike the removal before it.
  EXPECT_EQ(Load(), "Attempting to deserialize an empty stream.\n");
  EXPECT_TRUE(platform::system::IsNull(Settings().get_Item("UserID")));

  // Takes away the whole data folder, so that the next call finds nothing to delete and must still
  // return normally.
  std::filesystem::remove_all(home_.Path() / "data");
  IsolatedStorageHelper::RemoveSetting();  // no store yet
}

TEST_F(IsolatedStorageHelperTest, RemoveFailsWhileAFileOfTheStoreIsOpen) {
  Settings().set_Item("UserID", std::string("kim"));
  IsolatedStorageHelper::SaveSetting();
  // Kept to show that a refused removal leaves the file as it was, byte for byte.
  const std::string before = ReadFile(File("setting.bp"));
  {
    // The file held open is not "setting.bp", yet it blocks the removal of the whole store. The
    // hold ends with this block, so the removal after it can succeed.
    HoldingProcess load("other.bin", platform::storage::FileAccess::Read,
                        platform::storage::FileShare::Read);
    // Checked first, because without the hold the removal would go through and the missing
    // exception would point to the wrong cause.
    ASSERT_TRUE(load.Held());
    EXPECT_THROW(IsolatedStorageHelper::RemoveSetting(),
                 platform::system::IsolatedStorageException);
  }
  EXPECT_EQ(ReadFile(File("setting.bp")), before);
  EXPECT_EQ(Settings().get_Item("UserID"), Object(std::string("kim")));
  IsolatedStorageHelper::RemoveSetting();
  EXPECT_FALSE(std::filesystem::exists(File("setting.bp")));
}

TEST_F(IsolatedStorageHelperTest, StoreThatCannotBeObtainedReachesTheCaller) {
  Settings().set_Item("Kept", 1);
  // A plain file takes the place of the data folder, so no store can be created beneath it.
  WriteFile(home_.Path() / "not-a-folder", "x");
  ::setenv("XDG_DATA_HOME", (home_.Path() / "not-a-folder").c_str(), 1);
  // Called directly rather than through Load, where the exception would skip the end of the output
  // capture.
  EXPECT_THROW(IsolatedStorageHelper::LoadSetting(), platform::system::IsolatedStorageException);
  EXPECT_THROW(IsolatedStorageHelper::SaveSetting(), platform::system::IsolatedStorageException);
  EXPECT_THROW(IsolatedStorageHelper::RemoveSetting(), platform::system::IsolatedStorageException);
  // A load that cannot even obtain the store leaves memory alone, whereas one that reads a damaged
  // file empties it.
  EXPECT_EQ(Settings().get_Item("Kept"), Object(1));
}

}  // namespace
}  // namespace MelvatroKiosk
