/*
 * Checks that SelectBackend turns a setting text into the backend that CurrentBackend returns from
 * then on. The simulated choice is tested through the public device calls, from finding and
 * opening the board to sending a report, and then by the contents of the report file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/hid/HidBackend.h"
#include "platform/hid/HidapiBackend.h"
#include "platform/hid/InMemoryHidBackend.h"
#include "platform/system/Errors.h"

namespace platform::hid {
namespace {

class SelectBackendTest : public ::testing::Test {
 protected:
  // The current backend is shared state that outlives a test. Setting it to null brings back the
  // hidapi default for the next one.
  void TearDown() override { SetCurrentBackend(nullptr); }
};

TEST_F(SelectBackendTest, HidapiIsTheDefault) {
  SetCurrentBackend(nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<HidapiBackend>(CurrentBackend()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<HidapiBackend>(SelectBackend("hidapi")), nullptr);
}

TEST_F(SelectBackendTest, SimulatedIsOneRelayBoardWritingToTheFile) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "selected-reports.txt";
  // Reports are appended, so lines left by an earlier run would break the exact comparison below.
  std::filesystem::remove(path);
  const auto chosen = SelectBackend("simulated:" + path.string());
  EXPECT_EQ(CurrentBackend(), chosen);

  const auto found =
      DeviceInformation::FindAllAsync(HidDevice::GetDeviceSelector(0xFF00, 0x0001)).get();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  auto device = HidDevice::FromIdAsync(found->front().Id, FileAccessMode::ReadWrite).get();
  ASSERT_TRUE(device);
  auto report = device->CreateFeatureReport();
  report.Data({0x00, 0xFC, 0x00});
  device->SendFeatureReportAsync(report).get();

  std::stringstream content;
  // The device is still open here, so the line must have reached the file by the time the send
  // completed.
  content << std::ifstream(path).rdbuf();
  EXPECT_EQ(content.str(), "00 FC 00\n");
}

TEST_F(SelectBackendTest, RejectsUnknownValuesNamingTheChoices) {
  const auto before = SelectBackend("hidapi");
  // The setting is matched exactly: other letter case, a leading space and "simulated:" without a
  // path are all refused.
  for (const char* setting : {"", "HIDAPI", "simulated:", "simulated", "libusb", " hidapi"}) {
    try {
      SelectBackend(setting);
      ADD_FAILURE() << "accepted \"" << setting << "\"";
    } catch (const system::ArgumentException& failure) {
      EXPECT_EQ(std::string(failure.what()), "unknown HID backend \"" + std::string(setting) +
                                                 "\" (expected \"hidapi\" or \"simulated:PATH\")");
    }
  }
  // A refused setting leaves the previous choice in place, as the very same object.
  EXPECT_EQ(CurrentBackend(), before);
}

}  // namespace
}  // namespace platform::hid
