#include <gtest/gtest.h>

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
  EXPECT_EQ(said.rfind("hid: /dev/hidraw-missing not opened: ", 0), 0u) << said;
  EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
  EXPECT_EQ(said.back(), '\n');
}

}  // namespace
}  // namespace platform::hid
