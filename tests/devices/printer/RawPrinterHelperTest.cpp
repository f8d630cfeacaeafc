/*
 * Checks that the raw printing calls fail with an entry point error naming the spooler function,
 * and that they leave the caller's output arguments as they were. ExpectUnresolved does the check
 * of the error, and the tests fill each output with a marker value before the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "devices/printer/RawPrinterHelper.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {
namespace {

// An exception of another type is not caught here and fails the test by itself. The message is
// compared in full, so the function name must match exactly.
void ExpectUnresolved(const std::function<void()>& call, const std::string& function) {
  try {
    call();
    ADD_FAILURE() << function << " did not fail";
  } catch (const platform::system::EntryPointNotFoundException& error) {
    EXPECT_EQ(error.Message(),
              "Unable to find an entry point named '" + function + "' in DLL 'winspool.drv'.");
    EXPECT_EQ(error.HResult(), platform::system::hresult::kEntryPointNotFound);
  }
}

TEST(RawPrinterHelperTest, PrintRawDataFailsWithTheErrorOfOpenPrinter) {
  // An empty printer name is not rejected beforehand: it gets as far as OpenPrinter, just like a
  // real name.
  for (const std::string printer : {"", "Zebra ZD421"}) {
    std::string response = "as the caller had it";
    ExpectUnresolved([&] { RawPrinterHelper::PrintRawData(printer, "^XA^XZ", response); },
                     "OpenPrinter");
    EXPECT_EQ(response, "as the caller had it");
  }
}

TEST(RawPrinterHelperTest, EachSpoolerFunctionFailsWithoutWritingItsOutputs) {
  for (const std::intptr_t handle : {std::intptr_t{0}, std::intptr_t{42}}) {
    // The marker 7 is neither of the handles tried, so a handle copied into the output would show.
    std::intptr_t opened = 7;
    ExpectUnresolved([&] { RawPrinterHelper::OpenPrinter("Zebra", opened, nullptr); },
                     "OpenPrinter");
    EXPECT_EQ(opened, 7);

    ExpectUnresolved([&] { RawPrinterHelper::ClosePrinter(handle); }, "ClosePrinter");

    const char bytes[] = "data";
    std::int32_t written = 7;
    ExpectUnresolved([&] { RawPrinterHelper::WritePrinter(handle, bytes, 4, written); },
                     "WritePrinter");
    EXPECT_EQ(written, 7);

    char buffer[4] = {'a', 'b', 'c', 'd'};
    std::int32_t read = 9;
    ExpectUnresolved([&] { RawPrinterHelper::ReadPrinter(handle, buffer, 4, read); },
                     "ReadPrinter");
    EXPECT_EQ(read, 9);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
  }
}

}  // namespace
}  // namespace MelvatroKiosk
