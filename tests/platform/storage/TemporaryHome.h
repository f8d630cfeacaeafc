#pragma once
// A home of its own for one test: HOME and XDG_DATA_HOME point into a fresh temporary folder,
// which is removed with everything in it afterwards; the variables are put back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/TemporaryDirectory.h"

namespace melvatro::testing {

class TemporaryHome {
 public:
  TemporaryHome() {
    savedHome_ = Get("HOME");
    savedData_ = Get("XDG_DATA_HOME");
    ::setenv("HOME", Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (directory_ / "data").c_str(), 1);
  }
  ~TemporaryHome() {
    Restore("HOME", savedHome_);
    Restore("XDG_DATA_HOME", savedData_);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& Path() const { return directory_.Path(); }
  std::filesystem::path StoreRoot() const {
    return directory_ / "data" / "melvatro-kiosk" / "IsolatedStorage";
  }

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  TemporaryDirectory directory_{"melvatro-home"};
  std::optional<std::string> savedHome_;
  std::optional<std::string> savedData_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Streams written by .NET's BinaryFormatter. They stay in the shared reference
// folder beside the checkout and are not copied into the project.
inline std::filesystem::path FixtureDirectory() {
  return std::filesystem::path(MELVATRO_SHARED_DIR) / "fixtures/nrbf";
}

inline std::string Fixture(const std::string& name) {
  return ReadFile(FixtureDirectory() / name);
}

#define MELVATRO_REQUIRE_FIXTURES()                                            \
  if (!std::filesystem::is_directory(::melvatro::testing::FixtureDirectory())) \
  GTEST_SKIP() << "the BinaryFormatter streams are not at "                    \
               << ::melvatro::testing::FixtureDirectory()

}  // namespace melvatro::testing
