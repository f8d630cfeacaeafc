/*
 * Checks that binding a print spooler function fails with an entry point error, whose message
 * names both the function and the library and whose HResult is the matching code.
 */
#include <gtest/gtest.h>

#include "platform/spooler/SpoolerImport.h"
#include "platform/system/Errors.h"

namespace platform::spooler {
namespace {

TEST(SpoolerImportTest, NoFunctionOfTheSpoolerCanBeBound) {
  try {
    SpoolerImport::Resolve("StartDocPrinter");
    ADD_FAILURE() << "a spooler function was bound";
  } catch (const system::EntryPointNotFoundException& error) {
    EXPECT_EQ(error.Message(),
              "Unable to find an entry point named 'StartDocPrinter' in DLL 'winspool.drv'.");
    EXPECT_EQ(error.HResult(), system::hresult::kEntryPointNotFound);
  }
}

}  // namespace
}  // namespace platform::spooler
