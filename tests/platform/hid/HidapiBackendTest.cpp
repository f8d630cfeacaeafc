#include <gtest/gtest.h>

#include <cerrno>

#include "platform/hid/HidapiBackend.h"

// This machine has no relay board: these cases check what the backend does with the bus as it
// is, and with a device node that does not exist.

namespace platform::hid {
namespace {

TEST(HidapiBackendTest, ListsOnlyHidrawNodesOfTheRequestedUsage) {
  HidapiBackend backend;
  const auto ids = backend.FindAll(0xFF00, 0x0001);
  ASSERT_TRUE(ids);
  for (const auto& id : *ids) EXPECT_TRUE(id.starts_with("/dev/hidraw")) << id;
}

TEST(HidapiBackendTest, AnOpenTheSystemRefusesYieldsNoDeviceAndSaysWhy) {
  HidapiBackend backend;
  ::testing::internal::CaptureStderr();
  const auto connection = backend.Open("/dev/hidraw-missing", FileAccessMode::ReadWrite);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(said, std::string(program_invocation_short_name) +
                      ": cannot open HID device /dev/hidraw-missing: No such file or directory\n");
}

}  // namespace
}  // namespace platform::hid
