#include <errno.h>  // program_invocation_short_name
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/hid/DeviceInformation.h"
#include "platform/hid/HidDevice.h"
#include "platform/hid/InMemoryHidBackend.h"
#include "platform/system/Errors.h"

namespace platform::hid {
namespace {

using Backend = InMemoryHidBackend;

class InMemoryHidBackendTest : public ::testing::Test {
 protected:
  // The device calls go to the current backend, so this one has to be installed before they are
  // used. GoogleTest builds a new fixture for each test, so boards and switches do not carry over.
  void SetUp() override { SetCurrentBackend(backend); }
  void TearDown() override { SetCurrentBackend(nullptr); }

  // An empty optional means that the search gave no collection at all; a search without matches
  // gives an empty collection.
  static std::optional<DeviceInformationCollection> Find(std::uint16_t page, std::uint16_t usage) {
    return DeviceInformation::FindAllAsync(HidDevice::GetDeviceSelector(page, usage)).get();
  }
  static HidDevicePtr OpenId(const std::string& id) {
    return HidDevice::FromIdAsync(id, FileAccessMode::ReadWrite).get();
  }
  // Returns the byte count that the send reports, which the backend can be told to falsify.
  static std::uint32_t Send(HidDevice& device, Buffer data) {
    auto report = device.CreateFeatureReport();
    report.Data(std::move(data));
    return device.SendFeatureReportAsync(report).get();
  }

  std::shared_ptr<Backend> backend = std::make_shared<Backend>();
};

TEST_F(InMemoryHidBackendTest, ListsMatchingBoardsInTheOrderAdded) {
  // A default board has usage page 0xFF00 and usage 0x0001. The fourth one changes only vendor and
  // product, so it matches as well, and the search yields boards 0 and 3.
  backend->AddBoard({});
  backend->AddBoard({.usagePage = 0xFF00, .usage = 0x0002});
  backend->AddBoard({.usagePage = 0x0001, .usage = 0x0001});
  backend->AddBoard({.vendorId = 0x1234, .productId = 0x5678});

  const auto found = Find(0xFF00, 0x0001);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].Id, Backend::IdOf(0));
  EXPECT_EQ((*found)[1].Id, Backend::IdOf(3));
  EXPECT_EQ(Find(0xFF00, 0x0002)->size(), 1u);
  EXPECT_TRUE(Find(0xFFAB, 0x0001)->empty());
}

TEST_F(InMemoryHidBackendTest, FindingNoDeviceIsReportedOnceUntilOneIsFound) {
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(Find(0xFF00, 0x0001)->empty());
  EXPECT_TRUE(Find(0xFF00, 0x0001)->empty());
  EXPECT_TRUE(Find(0xFFAB, 0x0010)->empty());  // another cause
  backend->SetEnumeration(Backend::Enumeration::NoCollection);
  EXPECT_FALSE(Find(0xFF00, 0x0001));  // the same cause
  backend->SetEnumeration(Backend::Enumeration::Normal);
  backend->AddBoard({});
  EXPECT_EQ(Find(0xFF00, 0x0001)->size(), 1u);
  backend->SetEnumeration(Backend::Enumeration::NoCollection);
  EXPECT_FALSE(Find(0xFF00, 0x0001));  // gone again after it was found

  const std::string name = program_invocation_short_name;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            name + ": no HID device with usage page 0xFF00 and usage 1\n" + name +
                ": no HID device with usage page 0xFFAB and usage 16\n" + name +
                ": no HID device with usage page 0xFF00 and usage 1\n");
}

TEST_F(InMemoryHidBackendTest, RecordsEveryReportAndTheHandlesLeftOpen) {
  const auto board = backend->AddBoard({});
  auto device = OpenId(Backend::IdOf(board));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->CreateFeatureReport().Id(), 0);
  EXPECT_TRUE(device->CreateFeatureReport().Data().empty());
  EXPECT_EQ(backend->OpenHandles(board), 1);

  EXPECT_EQ(Send(*device, {0x00, 0xFF, 0x01}), 3u);
  EXPECT_EQ(Send(*device, {0x00, 0xFD}), 2u);
  device->Close();
  // Closing twice must be harmless: the number of open handles below has to be 0, not -1.
  device->Close();

  EXPECT_EQ(backend->SentReports(board), (std::vector<Buffer>{{0x00, 0xFF, 0x01}, {0x00, 0xFD}}));
  EXPECT_EQ(backend->OpenCount(board), 1);
  EXPECT_EQ(backend->OpenHandles(board), 0);
  EXPECT_THROW(Send(*device, {0x00}), system::InvalidOperationException);
}

TEST_F(InMemoryHidBackendTest, DestroyingTheHandleClosesTheDevice) {
  const auto board = backend->AddBoard({});
  // The returned pointer is a temporary that dies at the end of this statement, so the handle is
  // already closed when the counts are read.
  OpenId(Backend::IdOf(board));
  EXPECT_EQ(backend->OpenCount(board), 1);
  EXPECT_EQ(backend->OpenHandles(board), 0);
}

TEST_F(InMemoryHidBackendTest, SwitchesMakeEachStepMisbehave) {
  const auto board = backend->AddBoard({});

  backend->SetEnumeration(Backend::Enumeration::NoCollection);
  EXPECT_FALSE(Find(0xFF00, 0x0001));
  backend->SetEnumeration(Backend::Enumeration::Fail);
  // Started outside EXPECT_THROW, so the test accepts the failure only from get(), not from the
  // call that begins the search.
  auto failing = DeviceInformation::FindAllAsync(HidDevice::GetDeviceSelector(0xFF00, 0x0001));
  EXPECT_THROW(failing.get(), system::IOException);
  backend->SetEnumeration(Backend::Enumeration::Normal);

  backend->SetOpening(Backend::Opening::NoDevice);
  EXPECT_EQ(OpenId(Backend::IdOf(board)), nullptr);
  backend->SetOpening(Backend::Opening::Fail);
  EXPECT_THROW(OpenId(Backend::IdOf(board)), system::IOException);
  backend->SetOpening(Backend::Opening::Normal);
  // Neither of the two refused openings counts as an open.
  EXPECT_EQ(backend->OpenCount(board), 0);

  auto device = OpenId(Backend::IdOf(board));
  // The false count changes only what the caller is told; the one-byte report is still recorded.
  // The failing send after it records nothing, which leaves one report in the end.
  backend->SetSendCount(0xFFFFFFFFu);
  EXPECT_EQ(Send(*device, {0x00}), 0xFFFFFFFFu);
  backend->SetSendFails(true);
  EXPECT_THROW(Send(*device, {0x00, 0xFE}), system::IOException);
  EXPECT_EQ(backend->SentReports(board).size(), 1u);
}

TEST_F(InMemoryHidBackendTest, UnknownIdsOpenNothing) {
  backend->AddBoard({});
  // The only board has index 0, and none of these ids names it. The result is a null device, not
  // an exception.
  for (const char* id : {"memory:1", "memory:x", "/dev/hidraw0", ""}) {
    EXPECT_EQ(OpenId(id), nullptr) << id;
  }
}

TEST_F(InMemoryHidBackendTest, AppendsEachReportToTheReportFileAsOneHexLine) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "hid-reports.txt";
  // The file is removed and then given one line, whose survival shows that reports are appended
  // and do not replace what was there.
  std::filesystem::remove(path);
  { std::ofstream(path) << "earlier line\n"; }
  const auto board = backend->AddBoard({.reportFile = path.string()});

  auto device = OpenId(Backend::IdOf(board));
  Send(*device, {0x00, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  Send(*device, {0x00, 0xAB, 0x0C});

  std::stringstream content;
  content << std::ifstream(path).rdbuf();
  // Each byte becomes two upper-case hex digits, separated by spaces, so the nine-byte report
  // gives nine pairs.
  EXPECT_EQ(content.str(), "earlier line\n00 FF 03 00 00 00 00 00 00\n00 AB 0C\n");
}

TEST_F(InMemoryHidBackendTest, AReportFileThatCannotBeWrittenFailsTheSend) {
  const auto board = backend->AddBoard({.reportFile = "/nonexistent-dir/reports.txt"});
  auto device = OpenId(Backend::IdOf(board));
  try {
    Send(*device, {0x00});
    FAIL() << "the send succeeded";
  } catch (const system::IOException& failure) {
    EXPECT_NE(std::string(failure.what()).find("/nonexistent-dir/reports.txt"), std::string::npos);
  }
  // A report counts as sent only if it could also be written to the file.
  EXPECT_TRUE(backend->SentReports(board).empty());
}

}  // namespace
}  // namespace platform::hid
