/*
 * Exercises the relay wrapper against an in-memory HID backend that records the reports sent and
 * counts the opens. The fixture makes its backend the current one, a test adds boards to it, opens
 * a device through the wrapper and then reads back what the board received. Other tests make the
 * backend fail or return odd results, to fix which outcomes are exceptions, which are empty
 * handles and which are plain return values. The last test uses the real hidapi backend in place
 * of the simulated one.
 */
#include <gtest/gtest.h>

#include "devices/relay/USBRelayWrapper.h"
#include "devices/relay/UsbRelayDeviceType.h"
#include "platform/hid/HidapiBackend.h"
#include "platform/hid/InMemoryHidBackend.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {
namespace {

using platform::hid::Buffer;
using platform::hid::HidDevicePtr;
using platform::hid::InMemoryHidBackend;
using platform::hid::SimulatedBoard;

// The current backend is shared state outside the fixture, so TearDown has to clear it. GoogleTest
// builds a new fixture for each test, which gives every test an empty backend with boards numbered
// from 0.
class USBRelayWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::hid::SetCurrentBackend(backend); }
  void TearDown() override { platform::hid::SetCurrentBackend(nullptr); }

  std::shared_ptr<InMemoryHidBackend> backend = std::make_shared<InMemoryHidBackend>();
};

TEST_F(USBRelayWrapperTest, SendsTheNineByteReportOfEachCommand) {
  const auto board = backend->AddBoard({});
  auto device = USBRelayWrapper::Open();
  ASSERT_TRUE(device);

  EXPECT_EQ(USBRelayWrapper::OpenOneRelayChannel(device, 3), 9);
  EXPECT_EQ(USBRelayWrapper::CloseOneRelayChannel(device, 3), 9);
  EXPECT_EQ(USBRelayWrapper::OpenAllRelayChannels(device), 9);
  EXPECT_EQ(USBRelayWrapper::CloseAllRelayChannels(device), 9);

  // The reports appear in the order of the four calls above. The second byte differs per command
  // and the third holds the channel, which stays 0 for the two commands that address all channels.
  EXPECT_EQ(backend->SentReports(board), (std::vector<Buffer>{
                                             {0x00, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                             {0x00, 0xFD, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                             {0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                             {0x00, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                         }));
  // The channel operations leave the handle open; Close closes it.
  EXPECT_EQ(backend->OpenHandles(board), 1);
  USBRelayWrapper::Close(device);
  EXPECT_EQ(backend->OpenHandles(board), 0);
}

TEST_F(USBRelayWrapperTest, TheChannelByteIsTheLowEightBitsOfTheIndex) {
  const auto board = backend->AddBoard({});
  auto device = USBRelayWrapper::Open();
  // The index is cut to its low byte and not checked for range: 258 is 0x102 and leaves 0x02, -1
  // has all bits set and leaves 0xFF, and INT32_MIN is 0x80000000 and leaves 0x00.
  const std::vector<std::pair<std::int32_t, std::uint8_t>> cases = {
      {0, 0x00}, {258, 0x02}, {255, 0xFF}, {-1, 0xFF}, {INT32_MIN, 0x00}, {INT32_MAX, 0xFF}};
  for (const auto& [index, channel] : cases) {
    USBRelayWrapper::OpenOneRelayChannel(device, index);
    USBRelayWrapper::CloseOneRelayChannel(device, index);
  }
  const auto sent = backend->SentReports(board);
  // Two reports go out per index, so entry 2 * i is the open command and 2 * i + 1 the close
  // command. The assertion stops the test before the loop could index past the end.
  ASSERT_EQ(sent.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sent[2 * i][2], cases[i].second) << "index " << cases[i].first;
    EXPECT_EQ(sent[2 * i + 1][2], cases[i].second) << "index " << cases[i].first;
  }
}

TEST_F(USBRelayWrapperTest, AnEmptyHandleGivesOneAndSendsNothing) {
  // The board is there so that an empty list of reports means that nothing was sent, not that
  // nothing could receive it.
  const auto board = backend->AddBoard({});
  const HidDevicePtr none;
  // The result 1 is what the wrapper gives for an empty handle. It is not an error code of its own
  // kind, since a send that reports one byte would return the same number.
  EXPECT_EQ(USBRelayWrapper::OpenOneRelayChannel(none, 3), 1);
  EXPECT_EQ(USBRelayWrapper::CloseOneRelayChannel(none, 3), 1);
  EXPECT_EQ(USBRelayWrapper::OpenAllRelayChannels(none), 1);
  EXPECT_EQ(USBRelayWrapper::CloseAllRelayChannels(none), 1);
  USBRelayWrapper::Close(none);
  EXPECT_TRUE(backend->SentReports(board).empty());
}

TEST_F(USBRelayWrapperTest, AnOpenThatYieldsNoDeviceReturnsAnEmptyHandle) {
  const auto board = backend->AddBoard({});
  // Here the board is found but opening it yields nothing, and the wrapper returns the empty
  // handle. That differs from finding no board, which throws.
  backend->SetOpening(InMemoryHidBackend::Opening::NoDevice);
  const auto device = USBRelayWrapper::Open();
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(USBRelayWrapper::OpenOneRelayChannel(device, 1), 1);
  EXPECT_TRUE(backend->SentReports(board).empty());
}

// Uses a try block instead of EXPECT_THROW because the HResult and the message are checked as well
// as the type.
void ExpectNullReference() {
  try {
    USBRelayWrapper::Open();
    ADD_FAILURE() << "Open succeeded";
  } catch (const platform::system::NullReferenceException& failure) {
    EXPECT_EQ(failure.HResult(), platform::system::hresult::kNullReference);
    EXPECT_STREQ(failure.what(), "Object reference not set to an instance of an object.");
  }
}

TEST_F(USBRelayWrapperTest, NoBoardRaisesTheNullReferenceError) {
  ExpectNullReference();
}

TEST_F(USBRelayWrapperTest, NoCollectionRaisesTheNullReferenceError) {
  const auto board = backend->AddBoard({});
  // A board exists, yet the search returns no collection at all. The caller sees the same error as
  // for an empty one.
  backend->SetEnumeration(InMemoryHidBackend::Enumeration::NoCollection);
  ExpectNullReference();
  EXPECT_EQ(backend->OpenCount(board), 0);
}

TEST_F(USBRelayWrapperTest, ABoardOfAnotherUsageIsNeverOpened) {
  // The wrapper looks for usage page 0xFF00 with usage 0x0001. The first board differs in the
  // usage alone, the last in the page alone and the keyboard in both, so both values must match.
  const std::vector<SimulatedBoard> others = {
      {.usagePage = 0xFF00, .usage = 0x0002},
      {.usagePage = 0x0001, .usage = 0x0006},  // a keyboard
      {.usagePage = 0xFFA0, .usage = 0x0001},
  };
  for (const auto& other : others) backend->AddBoard(other);
  ExpectNullReference();
  // The loop index serves as the board number, which holds because the boards were added in this
  // order to an empty backend.
  for (std::size_t board = 0; board < others.size(); ++board) {
    EXPECT_EQ(backend->OpenCount(board), 0) << board;
  }
}

TEST_F(USBRelayWrapperTest, OnlyTheFirstListedMatchingBoardIsSwitched) {
  // A board of another usage is listed first, to show that the choice goes by usage before
  // position. The first matching board has its own vendor and product ids and is still chosen, so
  // those ids play no part.
  const auto other = backend->AddBoard({.usagePage = 0xFF00, .usage = 0x0002});
  const auto first = backend->AddBoard({.vendorId = 0x0001, .productId = 0x0002});
  const auto second = backend->AddBoard({});
  auto device = USBRelayWrapper::Open();
  USBRelayWrapper::OpenOneRelayChannel(device, 2);
  EXPECT_EQ(backend->SentReports(first).size(), 1u);
  EXPECT_EQ(backend->OpenCount(second), 0);
  EXPECT_EQ(backend->OpenCount(other), 0);
}

TEST_F(USBRelayWrapperTest, ThePlatformsByteCountIsReturnedUnchanged) {
  backend->AddBoard({});
  auto device = USBRelayWrapper::Open();
  // The unsigned count is reinterpreted as a signed 32-bit number: 0x80000000 becomes INT32_MIN
  // and 0xFFFFFFFF becomes -1. A short count such as 7 is not turned into an error, so callers
  // have to compare it themselves.
  for (const auto& [count, expected] : std::vector<std::pair<std::uint32_t, std::int32_t>>{
           {0, 0}, {7, 7}, {8, 8}, {0x80000000u, INT32_MIN}, {0xFFFFFFFFu, -1}}) {
    backend->SetSendCount(count);
    EXPECT_EQ(USBRelayWrapper::OpenOneRelayChannel(device, 1), expected) << count;
    EXPECT_EQ(USBRelayWrapper::CloseAllRelayChannels(device), expected) << count;
  }
}

TEST_F(USBRelayWrapperTest, PlatformFailuresReachTheCallerAndTheHandleStaysOpen) {
  const auto board = backend->AddBoard({});
  backend->SetOpening(InMemoryHidBackend::Opening::Fail);
  EXPECT_THROW(USBRelayWrapper::Open(), platform::system::IOException);
  // Opening is put back to normal before enumeration is made to fail, so that each exception comes
  // from one cause.
  backend->SetOpening(InMemoryHidBackend::Opening::Normal);
  backend->SetEnumeration(InMemoryHidBackend::Enumeration::Fail);
  EXPECT_THROW(USBRelayWrapper::Open(), platform::system::IOException);
  backend->SetEnumeration(InMemoryHidBackend::Enumeration::Normal);

  auto device = USBRelayWrapper::Open();
  backend->SetSendFails(true);
  EXPECT_THROW(USBRelayWrapper::OpenOneRelayChannel(device, 1), platform::system::IOException);
  // A failed send does not close the device; the caller still owns the handle and has to pass it
  // to Close.
  EXPECT_EQ(backend->OpenHandles(board), 1);
}

TEST(UsbRelayDeviceTypeTest, EachValueIsTheNumberOfChannels) {
  // Checked at compile time: a change of the underlying type breaks the build, not the run.
  static_assert(std::is_same_v<std::underlying_type_t<UsbRelayDeviceType>, std::int32_t>);
  EXPECT_EQ(static_cast<int>(UsbRelayDeviceType::USB_RELAY_DEVICE_ONE_CHANNEL), 1);
  EXPECT_EQ(static_cast<int>(UsbRelayDeviceType::USB_RELAY_DEVICE_TWO_CHANNEL), 2);
  EXPECT_EQ(static_cast<int>(UsbRelayDeviceType::USB_RELAY_DEVICE_FOUR_CHANNEL), 4);
  EXPECT_EQ(static_cast<int>(UsbRelayDeviceType::USB_RELAY_DEVICE_EIGHT_CHANNEL), 8);
}

// The real backend, on this machine's bus, which has no relay board.
TEST(USBRelayWrapperOnHidapiTest, AnEmptyBusRaisesTheNullReferenceError) {
  auto hidapi = std::make_shared<platform::hid::HidapiBackend>();
  // The skip leaves the test at once, so it comes before the backend is installed; otherwise the
  // reset at the end would not run. There is no fixture here to clear the backend.
  if (!hidapi->FindAll(0xFF00, 0x0001)->empty()) GTEST_SKIP() << "a relay board is attached";
  platform::hid::SetCurrentBackend(hidapi);
  EXPECT_THROW(USBRelayWrapper::Open(), platform::system::NullReferenceException);
  platform::hid::SetCurrentBackend(nullptr);
}

}  // namespace
}  // namespace MelvatroKiosk
