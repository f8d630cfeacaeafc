/*
 * Checks the file store in the user's data folder: where it lies, which names it takes, how opens
 * of one file exclude each other, and how it is removed. Each test first sets up a TemporaryHome,
 * from which the expected paths follow. OpenForLoad and OpenForSave open files with the two access
 * and sharing pairs used throughout, and OpenFailure turns a refused open into its message.
 * HoldingProcess keeps a file open in a second process, to show that sharing holds there too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/IsolatedStorageFile.h"
#include "platform/storage/IsolatedStorageFileStream.h"
#include "platform/system/Errors.h"
#include "tests/platform/storage/HoldingProcess.h"
#include "tests/platform/storage/TemporaryHome.h"

namespace platform::storage {
namespace {

using melvatro::testing::HoldingProcess;
using melvatro::testing::ReadFile;
using melvatro::testing::TemporaryHome;
using melvatro::testing::WriteFile;

// Sharing conflicts, folders, missing parents and paths out of the store all give this one
// message, so it does not tell which of them occurred.
constexpr const char* kNotPermitted = "Operation not permitted on IsolatedStorageFileStream.";

// OpenOrCreate applies to reading as well, so a test can open a name without making the file
// first. An empty optional stands for a null path.
IsolatedStorageFileStream Open(const std::optional<std::string>& name, FileAccess access,
                               FileShare share) {
  return IsolatedStorageFileStream(name, FileMode::OpenOrCreate, access, share, 1024,
                                   IsolatedStorageFile::GetUserStoreForApplication());
}

// Loads let other readers in but no writer.
IsolatedStorageFileStream OpenForLoad(const std::string& name) {
  return Open(name, FileAccess::Read, FileShare::Read);
}
// Saves let nobody else in.
IsolatedStorageFileStream OpenForSave(const std::string& name) {
  return Open(name, FileAccess::Write, FileShare::None);
}

// The message an open fails with, or "" when it succeeds.
std::string OpenFailure(const std::optional<std::string>& name, FileAccess access,
                        FileShare share) {
  try {
    // The stream is a temporary that is destroyed at the end of this statement, so a successful
    // try leaves no hold behind for the next check.
    Open(name, access, share);
    return "";
  } catch (const system::Exception& error) {
    return error.what();
  }
}

TEST(IsolatedStorageFileTest, StoreLivesInTheUsersDataFolder) {
  TemporaryHome home;
  const auto store = IsolatedStorageFile::GetUserStoreForApplication();
  EXPECT_EQ(store.RootDirectory(), home.StoreRoot());
  struct stat info {};
  ASSERT_EQ(::stat(home.StoreRoot().c_str(), &info), 0);
  // Only the owner may enter, read or change the store's folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  for (const char* data : {"", "relative/data"}) {  // neither counts as XDG_DATA_HOME
    ::setenv("XDG_DATA_HOME", data, 1);
    // An empty or relative value is treated like an unset one: the path falls back to .local/share
    // under the home folder.
    EXPECT_EQ(IsolatedStorageFile::GetUserStoreForApplication().RootDirectory(),
              home.Path() / ".local/share/melvatro-kiosk/IsolatedStorage");
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(IsolatedStorageFile::GetUserStoreForApplication().RootDirectory(),
            home.Path() / ".local/share/melvatro-kiosk/IsolatedStorage");
}

TEST(IsolatedStorageFileTest, StoreThatCannotBeCreatedFails) {
  TemporaryHome home;
  // A plain file stands where the data folder should be, so no folder can be made beneath it.
  WriteFile(home.Path() / "not-a-folder", "x");
  ::setenv("XDG_DATA_HOME", (home.Path() / "not-a-folder").c_str(), 1);
  EXPECT_THROW(IsolatedStorageFile::GetUserStoreForApplication(), system::IsolatedStorageException);
}

TEST(IsolatedStorageFileTest, SharingAsLoadsAndSavesOpenTheFile) {
  TemporaryHome home;
  struct Case {
    FileAccess firstAccess;
    FileShare firstShare;
    FileAccess secondAccess;
    FileShare secondShare;
    bool allowed;
  };
  // Only two loads go together; a save on either side excludes the other open.
  const std::vector<Case> cases = {
      {FileAccess::Read, FileShare::Read, FileAccess::Read, FileShare::Read, true},
      {FileAccess::Read, FileShare::Read, FileAccess::Write, FileShare::None, false},
      {FileAccess::Write, FileShare::None, FileAccess::Read, FileShare::Read, false},
      {FileAccess::Write, FileShare::None, FileAccess::Write, FileShare::None, false},
  };
  for (const Case& c : cases) {
    auto first = Open("shared.bin", c.firstAccess, c.firstShare);
    EXPECT_EQ(OpenFailure("shared.bin", c.secondAccess, c.secondShare),
              c.allowed ? "" : kNotPermitted);
    // The hold is on one file and not on the whole store, so another name opens freely.
    EXPECT_EQ(OpenFailure("other.bin", c.secondAccess, c.secondShare), "");
    first.Close();
    // The same open now succeeds, which shows that the first stream caused the refusal.
    EXPECT_EQ(OpenFailure("shared.bin", c.secondAccess, c.secondShare), "");
  }
}

TEST(IsolatedStorageFileTest, SharingHoldsAcrossProcesses) {
  TemporaryHome home;
  {
    HoldingProcess load("setting.bp", FileAccess::Read, FileShare::Read);
    // Without a hold in the other process the checks below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(load.Held());
    EXPECT_EQ(OpenFailure("setting.bp", FileAccess::Write, FileShare::None), kNotPermitted);
    EXPECT_EQ(OpenFailure("setting.bp", FileAccess::Read, FileShare::Read), "");
  }
  {
    HoldingProcess save("setting.bp", FileAccess::Write, FileShare::None);
    ASSERT_TRUE(save.Held());
    EXPECT_EQ(OpenFailure("setting.bp", FileAccess::Read, FileShare::Read), kNotPermitted);
  }
  // Each block's end waits for its process to exit, so neither hold is left.
  EXPECT_EQ(OpenFailure("setting.bp", FileAccess::Write, FileShare::None), "");
}

TEST(IsolatedStorageFileTest, NamesAreTakenInsideTheStore) {
  TemporaryHome home;
  const auto root = IsolatedStorageFile::GetUserStoreForApplication().RootDirectory();
  {
    auto stream = OpenForSave("/lead.bin");
    stream << "abc";
    // A save shares with nobody, so it has to be closed before the loads below.
    stream.Close();
  }
  // Leading slashes of either kind are dropped, even several in a row, so all three names reach
  // the file saved as "/lead.bin".
  for (const char* name : {"lead.bin", "\\lead.bin", "//\\lead.bin"}) {
    auto stream = OpenForLoad(name);
    std::string content;
    stream >> content;
    EXPECT_EQ(content, "abc") << name;
  }

  std::filesystem::create_directory(root / "folder");
  // A backslash separates folders here. The folder has to exist already: opening does not create
  // it, as "missing/inner.bin" shows below.
  OpenForSave("folder\\inner.bin").Close();
  EXPECT_TRUE(std::filesystem::exists(root / "folder" / "inner.bin"));

  // An empty name and a lone backslash count as no file name, while a lone slash gets the general
  // refusal. "folder/../../escaped.bin" goes down one level and up two, so it ends outside the
  // store although it starts inside.
  const std::vector<std::pair<std::optional<std::string>, std::string>> failures = {
      {std::nullopt, "Value cannot be null. (Parameter 'path')"},
      {"", "Path must be a valid file name."},
      {"\\", "Path must be a valid file name."},
      {"/", kNotPermitted},
      {"missing/inner.bin", kNotPermitted},
      {"folder", kNotPermitted},
      {"../escaped.bin", kNotPermitted},
      {"folder/../../escaped.bin", kNotPermitted},
      {"..\\escaped.bin", kNotPermitted},
  };
  for (const auto& [name, message] : failures) {
    SCOPED_TRACE(name.value_or("(null)"));
    EXPECT_EQ(OpenFailure(name, FileAccess::Write, FileShare::None), message);
  }
  // The message alone would not show that the refused opens, which may create files, left nothing
  // outside the store.
  EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "escaped.bin"));
}

TEST(IsolatedStorageFileTest, OpeningInARemovedStoreFails) {
  TemporaryHome home;
  const auto store = IsolatedStorageFile::GetUserStoreForApplication();
  // The store object outlives its folder. Opening through it has to fail and not quietly create
  // the store again.
  store.Remove();
  try {
    IsolatedStorageFileStream stream("setting.bp", FileMode::OpenOrCreate, FileAccess::Read,
                                     FileShare::Read, 1024, store);
    FAIL() << "opened in a removed store";
  } catch (const system::InvalidOperationException& error) {
    EXPECT_STREQ(error.what(), "Store must be open for this operation.");
  }
}

TEST(IsolatedStorageFileTest, RemoveDeletesEverythingUnlessAFileIsHeld) {
  TemporaryHome home;
  const auto store = IsolatedStorageFile::GetUserStoreForApplication();
  std::filesystem::create_directories(home.StoreRoot() / "a" / "b");
  WriteFile(home.StoreRoot() / "a" / "b" / "deep.bin", "deep");
  WriteFile(home.StoreRoot() / "setting.bp", "settings");

  {
    // The held file lies two folders down, so Remove must look for holds below the top level.
    auto held = OpenForLoad("a/b/deep.bin");
    EXPECT_THROW(store.Remove(), system::IsolatedStorageException);
  }
  {
    // The second hold belongs to another process, and Remove has to respect it as well.
    HoldingProcess held("setting.bp", FileAccess::Write, FileShare::None);
    ASSERT_TRUE(held.Held());
    EXPECT_THROW(store.Remove(), system::IsolatedStorageException);
  }
  // A refused removal is all or nothing: files that nobody held are still there too.
  EXPECT_EQ(ReadFile(home.StoreRoot() / "a" / "b" / "deep.bin"), "deep");
  EXPECT_EQ(ReadFile(home.StoreRoot() / "setting.bp"), "settings");

  store.Remove();
  EXPECT_FALSE(std::filesystem::exists(home.StoreRoot()));
  // Only the store's own folder goes; the one above it stays.
  EXPECT_TRUE(std::filesystem::exists(home.StoreRoot().parent_path()));
  store.Remove();  // already gone
}

}  // namespace
}  // namespace platform::storage
