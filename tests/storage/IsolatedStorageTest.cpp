#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/BinaryFormatter.h"
#include "platform/storage/IsolatedStorageFile.h"
#include "platform/storage/IsolatedStorageFileStream.h"
#include "platform/system/Errors.h"
#include "platform/system/ObjectDictionary.h"
#include "storage/IsolatedStorage.h"
#include "tests/platform/storage/HoldingProcess.h"
#include "tests/platform/storage/TemporaryHome.h"

namespace MelvatroKiosk {
namespace {

using melvatro::testing::Fixture;
using melvatro::testing::HoldingProcess;
using melvatro::testing::ReadFile;
using melvatro::testing::TemporaryHome;
using melvatro::testing::WriteFile;
using platform::storage::FileAccess;
using platform::storage::FileShare;
using platform::system::Null;
using platform::system::Object;
using platform::system::ObjectDictionary;
using Dictionary = std::shared_ptr<ObjectDictionary>;
using Entries = std::vector<std::pair<std::string, Object>>;

// Expected messages include their line end and are compared whole, so an extra or repeated line of
// output fails a test as surely as a wrong one.
constexpr const char* kEmptyStream = "Attempting to deserialize an empty stream.\n";
constexpr const char* kEndOfStream = "End of Stream encountered before parsing was completed.\n";
constexpr const char* kNotPermitted = "Operation not permitted on IsolatedStorageFileStream.\n";

// Flattens a dictionary in iteration order, so comparing two results with == checks the order of
// the entries as well as their keys and values.
Entries EntriesOf(const ObjectDictionary& dictionary) {
  Entries entries;
  for (const auto& entry : dictionary) entries.emplace_back(entry.key, entry.value);
  return entries;
}

// Calls Set once per entry in list order. Both the order and the number of calls matter to tests
// that compare iteration order or Version.
Dictionary MakeDictionary(const Entries& entries) {
  auto dictionary = std::make_shared<ObjectDictionary>();
  for (const auto& [key, value] : entries) dictionary->Set(key, value);
  return dictionary;
}

// Runs one call of the store and gives what it wrote on standard output.
template <typename Call>
std::string Output(Call&& call) {
  ::testing::internal::CaptureStdout();
  // The call must not let an exception out, or the capture is never ended. Captures cannot be
  // nested either, so Load and Save must not be used inside another Output call.
  call();
  return ::testing::internal::GetCapturedStdout();
}

class IsolatedStorageTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the temporary home is already in place when the
  // store is first obtained.
  IsolatedStorageTest() { platform::storage::IsolatedStorageFile::GetUserStoreForApplication(); }

  std::filesystem::path File(const std::string& name) const { return home_.StoreRoot() / name; }

  // Returns null when the load fails, since that is the default value of the pointer type. The
  // text in output is replaced, not appended to, so one string can serve several calls in a test.
  Dictionary Load(const std::string& name, std::string* output = nullptr) {
    Dictionary result;
    const std::string written = Output([&] { result = storage_.LoadFile<Dictionary>(name); });
    if (output != nullptr) *output = written;
    return result;
  }

  bool Save(const std::string& name, const Dictionary& data, std::string* output = nullptr) {
    bool result = false;
    const std::string written = Output([&] { result = storage_.SaveFile(name, data); });
    if (output != nullptr) *output = written;
    return result;
  }

  // Declared before storage_ so that it is built first and destroyed last; the home outlives the
  // object that works in it.
  TemporaryHome home_;
  IsolatedStorage storage_;
};

// The second pass meets the zero-length file left by the first, and must give the same result as a
// missing file.
TEST_F(IsolatedStorageTest, FirstLoadsOfAMissingFileCreateItEmptyAndFail) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string output;
    EXPECT_EQ(Load("setting.bp", &output), nullptr);
    EXPECT_EQ(output, kEmptyStream);
    EXPECT_TRUE(std::filesystem::exists(File("setting.bp")));
    EXPECT_EQ(std::filesystem::file_size(File("setting.bp")), 0u);
  }
}

// Two kinds of empty dictionary must stay distinct in the file. One that never held anything is
// written without KeyValuePairs and loads with hash size 0; one that was emptied still writes it
// and keeps its hash size.
TEST_F(IsolatedStorageTest, NeverFilledAndEmptiedDictionariesLoadEmpty) {
  std::string output;
  ASSERT_TRUE(Save("never.bp", std::make_shared<ObjectDictionary>(), &output));
  EXPECT_EQ(output, "");
  EXPECT_EQ(ReadFile(File("never.bp")).find("KeyValuePairs"), std::string::npos);
  auto loaded = Load("never.bp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Count(), 0);
  EXPECT_EQ(loaded->HashSize(), 0);

  auto emptied = MakeDictionary({{"a", 1}, {"b", 2}});
  emptied->Remove("a");
  emptied->Remove("b");
  ASSERT_TRUE(Save("emptied.bp", emptied));
  EXPECT_NE(ReadFile(File("emptied.bp")).find("KeyValuePairs"), std::string::npos);
  loaded = Load("emptied.bp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Count(), 0);
  EXPECT_EQ(loaded->HashSize(), 3);
  // Two Set calls and two Remove calls make four changes, and the count survives the round trip.
  EXPECT_EQ(loaded->Version(), 4);
}

TEST_F(IsolatedStorageTest, SaveThenLoadGivesTheSameEntriesInTheSameOrder) {
  // Covers nine value types in ten entries. The keys UserID and userid differ only in case, so a
  // lookup that ignored case would merge them and lose an entry.
  const Entries entries = {
      {"UserID", std::string("kim")},
      {"userid", std::string("lee")},
      {"Remember", true},
      {"Missing", platform::system::Null{}},
      {"Count", std::int64_t{-5}},
      {"Price", platform::system::Decimal::Parse("1200.50")},
      {"Initial", u'K'},
      {"At", platform::system::DateTime(638400000000000000, platform::system::DateTimeKind::Utc)},
      {"For", platform::system::TimeSpan(36000000000)},
      {"Ratio", 0.75f}};
  ASSERT_TRUE(Save("setting.bp", MakeDictionary(entries)));
  const auto loaded = Load("setting.bp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(EntriesOf(*loaded), entries);
  // Checks the scale through the text: 1200.5 is numerically equal but would print without the
  // final zero.
  EXPECT_EQ(std::get<platform::system::Decimal>(*loaded->Find("Price")).ToString(), "1200.50");
}

// A save overwrites from the start of the file without truncating it, so a shorter stream leaves
// the tail of the longer one behind. Loading must stop at the end of the first stream and ignore
// that tail.
TEST_F(IsolatedStorageTest, ShortSaveOverALongFileKeepsItsLengthAndLoadsTheShortOne) {
  Entries many;
  for (int i = 0; i < 20; ++i) many.emplace_back("key" + std::to_string(i), std::string(50, 'x'));
  ASSERT_TRUE(Save("setting.bp", MakeDictionary(many)));
  const std::string before = ReadFile(File("setting.bp"));

  const auto small = MakeDictionary({{"only", 1}});
  ASSERT_TRUE(Save("setting.bp", small));
  const std::string after = ReadFile(File("setting.bp"));
  EXPECT_EQ(after.size(), before.size());
  const auto loaded = Load("setting.bp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(EntriesOf(*loaded), EntriesOf(*small));
  // The old bytes after the new stream's end are still there.
  std::ostringstream out;
  // Serializes the same dictionary separately to learn how many bytes the short save wrote; from
  // that offset on, the file must match its earlier content.
  platform::storage::BinaryFormatter().Serialize(out, small);
  EXPECT_EQ(after.substr(out.str().size()), before.substr(out.str().size()));
}

TEST_F(IsolatedStorageTest, SaveWhileALoadHoldsTheFileIsRefused) {
  ASSERT_TRUE(Save("setting.bp", MakeDictionary({{"kept", 1}})));
  const std::string before = ReadFile(File("setting.bp"));
  {
    // A load holds the file in this process: a save is refused, another load shares it.
    platform::storage::IsolatedStorageFileStream load(
        "setting.bp", platform::storage::FileMode::OpenOrCreate, FileAccess::Read, FileShare::Read,
        1024, platform::storage::IsolatedStorageFile::GetUserStoreForApplication());
    std::string output;
    // The refused save carries different data from the file, so any byte it managed to write would
    // show in the final comparison.
    EXPECT_FALSE(Save("setting.bp", MakeDictionary({{"lost", 2}}), &output));
    EXPECT_EQ(output, kNotPermitted);
    const auto loaded = Load("setting.bp", &output);
    EXPECT_EQ(output, "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->ContainsKey("kept"));
  }
  {
    // Repeats the check with the hold taken through HoldingProcess. The stream above has been
    // closed by the end of its block, so it cannot be what causes this refusal.
    HoldingProcess load("setting.bp", FileAccess::Read, FileShare::Read);
    // Without a confirmed hold, the save below would have nothing to be refused by.
    ASSERT_TRUE(load.Held());
    std::string output;
    EXPECT_FALSE(Save("setting.bp", MakeDictionary({{"lost", 2}}), &output));
    EXPECT_EQ(output, kNotPermitted);
    EXPECT_NE(Load("setting.bp"), nullptr);
  }
  EXPECT_EQ(ReadFile(File("setting.bp")), before);
}

// The null check comes after the file is opened: a new name is left behind as an empty file, while
// an existing file keeps its bytes because opening does not truncate.
TEST_F(IsolatedStorageTest, NullDataFailsAfterTheOpen) {
  std::string output;
  EXPECT_FALSE(Save("new.bp", nullptr, &output));
  EXPECT_EQ(output, "Value cannot be null. (Parameter 'graph')\n");
  EXPECT_EQ(std::filesystem::file_size(File("new.bp")), 0u);

  ASSERT_TRUE(Save("old.bp", MakeDictionary({{"a", 1}})));
  const std::string before = ReadFile(File("old.bp"));
  EXPECT_FALSE(Save("old.bp", nullptr));
  EXPECT_EQ(ReadFile(File("old.bp")), before);
}

TEST_F(IsolatedStorageTest, AValueTheSerializerCannotWriteLeavesTheFileWhole) {
  ASSERT_TRUE(Save("setting.bp", MakeDictionary({{"a", 1}})));
  const std::string before = ReadFile(File("setting.bp"));
  std::string output;
  // The valid entry comes first and changes from 1 to 2, so writing straight to the file until the
  // bad value was reached would alter it. The unchanged bytes show that nothing is written when
  // serialization fails.
  EXPECT_FALSE(Save("setting.bp", MakeDictionary({{"a", 2}, {"lone", u'\xdc00'}}), &output));
  EXPECT_EQ(output,
            "The value of type 'System.Char' cannot be written: a surrogate code unit has no "
            "encoding on its own.\n");
  EXPECT_EQ(ReadFile(File("setting.bp")), before);
}

TEST_F(IsolatedStorageTest, WhatTheReaderWouldRefuseIsNotSaved) {
  // The reader accepts 262144 records, members and array elements in one stream. A dictionary
  // of n entries makes 13 + 5n of them, and one more for each value that is a text: 52426
  // entries with one text value make exactly 262144.
  Entries entries;
  for (int i = 0; i < 52426; ++i) entries.emplace_back("k" + std::to_string(i), Null{});
  entries[0].second = std::string("text");
  const auto largest = MakeDictionary(entries);
  ASSERT_TRUE(Save("setting.bp", largest));
  const auto loaded = Load("setting.bp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(EntriesOf(*loaded), entries);

  const std::string before = ReadFile(File("setting.bp"));
  largest->Set("k1", std::string("text"));
  std::string output;
  EXPECT_FALSE(Save("setting.bp", largest, &output));
  EXPECT_EQ(output,
            "The object cannot be saved, because its stream would not load again: The stream "
            "holds more than 262144 records, members and array elements, which the reader does "
            "not accept.\n");
  EXPECT_EQ(ReadFile(File("setting.bp")), before);
}

TEST_F(IsolatedStorageTest, CutFilesFailWithEndOfStream) {
  std::ostringstream out;
  platform::storage::BinaryFormatter().Serialize(out, MakeDictionary({{"a", std::string("b")}}));
  const std::string stream = out.str();
  // Lengths start at 1 because a file of length 0 gives the empty stream message instead. The last
  // length drops a single byte, so even the final byte is required.
  for (std::size_t length : {std::size_t{1}, std::size_t{8}, std::size_t{16}, std::size_t{17},
                             stream.size() / 2, stream.size() - 1}) {
    WriteFile(File("setting.bp"), stream.substr(0, length));
    std::string output;
    EXPECT_EQ(Load("setting.bp", &output), nullptr);
    EXPECT_EQ(output, kEndOfStream) << "cut at " << length;
  }
}

TEST_F(IsolatedStorageTest, LeadingSeparatorsNameTheSameFile) {
  ASSERT_TRUE(Save("/setting.bp", MakeDictionary({{"a", 1}})));
  // A backslash is an ordinary file name character on POSIX systems. Unless it were treated as a
  // separator, this load would create a second, empty file and return null.
  EXPECT_NE(Load("\\setting.bp"), nullptr);
  EXPECT_NE(Load("setting.bp"), nullptr);
  // Looks at the first directory entry only; the save above guarantees that there is one to
  // dereference.
  EXPECT_EQ(std::filesystem::directory_iterator(home_.StoreRoot())->path().filename(),
            "setting.bp");
}

TEST_F(IsolatedStorageTest, NameThatWouldLeaveTheStoreIsRefused) {
  // Both names lead to the store's parent. The second enters folder, returns to the root with the
  // first "..", and leaves it with the second.
  for (const char* name : {"../outside.bp", "folder\\..\\..\\outside.bp"}) {
    std::string output;
    EXPECT_FALSE(Save(name, MakeDictionary({{"a", 1}}), &output));
    EXPECT_EQ(output, kNotPermitted);
    // Loading is tested as well because a load creates a missing file, and so could also leave one
    // outside the store.
    EXPECT_EQ(Load(name, &output), nullptr);
    EXPECT_EQ(output, kNotPermitted);
  }
  EXPECT_FALSE(std::filesystem::exists(home_.StoreRoot().parent_path() / "outside.bp"));
}

TEST_F(IsolatedStorageTest, AnotherTypeInTheFileGivesTheDefaultValue) {
  std::string output;
  ASSERT_TRUE(
      Output([&] { EXPECT_TRUE(storage_.SaveFile("number.bp", std::int32_t{42})); }).empty());
  EXPECT_EQ(storage_.LoadFile<std::int32_t>("number.bp"), 42);
  EXPECT_EQ(Load("number.bp", &output), nullptr);
  EXPECT_EQ(output,
            "Unable to cast object of type 'System.Int32' to type "
            "'System.Collections.Generic.Dictionary`2[System.String,System.Object]'.\n");
  output = Output([&] { EXPECT_EQ(storage_.LoadFile<std::int64_t>("number.bp"), 0); });
  EXPECT_EQ(output, "Unable to cast object of type 'System.Int32' to type 'System.Int64'.\n");

  MELVATRO_REQUIRE_FIXTURES();
  WriteFile(File("dotnet.bp"), Fixture("corefx-dict-string-string.bin"));
  EXPECT_EQ(Load("dotnet.bp", &output), nullptr);
  EXPECT_EQ(output,
            "Unable to cast object of type "
            "'System.Collections.Generic.Dictionary`2[System.String,System.String]' to type "
            "'System.Collections.Generic.Dictionary`2[System.String,System.Object]'.\n");
}

TEST_F(IsolatedStorageTest, FailureToObtainTheStoreReachesTheCaller) {
  // Points the data folder at a regular file, below which no directory can be made. The fixture
  // has already obtained the store once, so this also shows that load and save obtain it again.
  WriteFile(home_.Path() / "not-a-folder", "x");
  ::setenv("XDG_DATA_HOME", (home_.Path() / "not-a-folder").c_str(), 1);
  const std::string output = Output([&] {
    // The throw is caught inside the captured call, which keeps the capture balanced. The store is
    // called directly because the Load and Save helpers would start a second capture.
    EXPECT_THROW(storage_.LoadFile<Dictionary>("setting.bp"),
                 platform::system::IsolatedStorageException);
    EXPECT_THROW(storage_.SaveFile("setting.bp", MakeDictionary({})),
                 platform::system::IsolatedStorageException);
  });
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace MelvatroKiosk
