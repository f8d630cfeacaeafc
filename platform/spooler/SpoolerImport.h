#pragma once
// The functions of the Windows print spooler library, as a packaged application on this
// platform sees them: the library cannot be bound, so a call fails before it reaches a spooler.

#include <string_view>

namespace platform::spooler {

class SpoolerImport {
 public:
  static constexpr std::string_view kLibrary = "winspool.drv";

  // Binds the named function of the library. Always fails with EntryPointNotFoundException:
  // "Unable to find an entry point named '<entryPoint>' in DLL 'winspool.drv'."
  [[noreturn]] static void Resolve(std::string_view entryPoint);
};

}  // namespace platform::spooler
