/*
 * Drives RNModule directly, without the registration layer, through its set-up, lifetime, relay
 * switching, exit and event properties. Every test starts with a new module built on the shared
 * fixture, whose fake relay backend records opens, closes and sent reports. Work the module posts
 * to the UI loop waits until a test calls RunPosted, which lets the tests look at the state before
 * and after it runs. Failures are expected to reach the caller as exceptions, with no board left
 * open.
 */
#include <gtest/gtest.h>

#include "module/RNModule.h"
#include "platform/system/Errors.h"
#include "tests/module/ModuleFixture.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::hid::Buffer;
using platform::hid::InMemoryHidBackend;

// Builds the expected nine-byte relay report: a zero, the command, the channel, then six zeros.
// The switch tests expect 0xFF for on and 0xFD for off. The channel has one byte only.
Buffer Report(std::uint8_t command, std::uint8_t channel) {
  return {0x00, command, channel, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

class RNModuleTest : public ModuleFixture {
 protected:
  // The base set-up comes first so that the module is constructed with the fixture already in
  // place.
  void SetUp() override {
    ModuleFixture::SetUp();
    module = std::make_shared<RNModule>();
  }

  std::shared_ptr<RNModule> module;
};

TEST_F(RNModuleTest, InitializeAddsExactlyOneSecretHeaderAndPostsTheKeySubscription) {
  // Held by reference, so the same object shows the header once Initialize has added it.
  const auto& headers = module->OcrHttpClient().DefaultRequestHeaders();
  EXPECT_FALSE(headers.Contains("X-OCR-SECRET"));

  module->Initialize(std::make_shared<RecordingReactContext>());
  // Compares the whole list, so a duplicate or an additional header would fail as well as a wrong
  // value.
  EXPECT_EQ(headers.Entries(),
            (std::vector<platform::http::HttpRequestHeaders::Entry>{{"X-OCR-SECRET", kSecret}}));
  EXPECT_EQ(RunPosted(), 1u);
}

TEST_F(RNModuleTest, PostedWorkAndTheKeySubscriptionKeepTheModuleAlive) {
  std::weak_ptr<RNModule> watch = module;
  // Queues work that has not run yet. After the reset below, that queued work is the module's only
  // owner, and running it releases the module.
  module->Print(std::nullopt);
  module.reset();
  EXPECT_FALSE(watch.expired());
  RunPosted();
  EXPECT_TRUE(watch.expired());

  // The opposite case: here the posted work subscribes a key handler, and that handler goes on
  // owning the module after the queue is empty.
  auto subscribed = std::make_shared<RNModule>();
  watch = subscribed;
  subscribed->Initialize(std::make_shared<RecordingReactContext>());
  subscribed.reset();
  RunPosted();
  EXPECT_FALSE(watch.expired()) << "the key handler stays with the window";
}

TEST_F(RNModuleTest, ASecretThatIsNoHeaderValueFailsInitializeWithoutShowingIt) {
  platform::config::Settings settings;
  // Both sides of the line break contain "half", so one search of the message below detects a leak
  // of either part.
  settings.ocrSecret = "first-half\r\nX-Injected: second-half";
  platform::config::Settings::SetCurrent(settings);
  const auto badModule = std::make_shared<RNModule>();
  try {
    badModule->Initialize(std::make_shared<RecordingReactContext>());
    FAIL() << "Initialize accepted the secret";
  } catch (const platform::system::FormatException& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("X-OCR-SECRET"), std::string::npos) << message;
    EXPECT_EQ(message.find("half"), std::string::npos) << message;
  }
  EXPECT_FALSE(badModule->OcrHttpClient().DefaultRequestHeaders().Contains("X-OCR-SECRET"));
}

TEST_F(RNModuleTest, AbsentOcrSettingsLeaveTheSecretEmpty) {
  // With default settings the header is still added, carrying an empty value, and Initialize does
  // not fail.
  platform::config::Settings::SetCurrent({});
  const auto plain = std::make_shared<RNModule>();
  plain->Initialize(std::make_shared<RecordingReactContext>());
  EXPECT_EQ(plain->OcrHttpClient().DefaultRequestHeaders().GetValues("X-OCR-SECRET"),
            std::vector<std::string>{""});
}

// Three calls give three opens and no handle left, so no handle is kept between calls. Channel 258
// is 0x102; only its low byte fits the report, which is why channel 2 is expected.
TEST_F(RNModuleTest, EachSwitchOpensAndClosesTheBoard) {
  relays->AddBoard({});
  module->SetUsbRelay(3, true);
  EXPECT_EQ(relays->OpenHandles(0), 0);
  module->SetUsbRelay(3, false);
  // A channel beyond the board reaches the driver unchanged.
  module->SetUsbRelay(258, true);
  EXPECT_EQ(relays->SentReports(0),
            (std::vector<Buffer>{Report(0xFF, 3), Report(0xFD, 3), Report(0xFF, 2)}));
  EXPECT_EQ(relays->OpenCount(0), 3);
  EXPECT_EQ(relays->OpenHandles(0), 0);
}

TEST_F(RNModuleTest, NoBoardFailsWithTheDriversErrorAndLeavesNothingOpen) {
  // A board is present, but with a different usage page and usage. The open count of zero shows
  // that it is ruled out before being opened.
  const auto other = relays->AddBoard({.usagePage = 0x0001, .usage = 0x0006});
  EXPECT_THROW(module->SetUsbRelay(1, true), platform::system::NullReferenceException);
  EXPECT_EQ(relays->OpenCount(other), 0);
}

// Differs from having no board at all: one is found, but opening it yields no device. That ends
// quietly, whereas a missing board throws.
TEST_F(RNModuleTest, ABoardThatOpensAsNoDeviceSendsNothingAndCompletes) {
  relays->AddBoard({});
  relays->SetOpening(InMemoryHidBackend::Opening::NoDevice);
  EXPECT_NO_THROW(module->SetUsbRelay(1, true));
  EXPECT_TRUE(relays->SentReports(0).empty());
}

TEST_F(RNModuleTest, AFailingSwitchClosesTheBoardBeforeTheErrorLeaves) {
  relays->AddBoard({});
  // The board opens normally and only the send fails, so one open with no handle left proves that
  // the close also happens on the error path.
  relays->SetSendFails(true);
  EXPECT_THROW(module->SetUsbRelay(1, false), platform::system::IOException);
  EXPECT_EQ(relays->OpenCount(0), 1);
  EXPECT_EQ(relays->OpenHandles(0), 0);
}

// No application object exists in this test, so Exit reports an error and the test process carries
// on.
TEST_F(RNModuleTest, ExitWithoutARunningApplicationFails) {
  EXPECT_THROW(module->Exit(), platform::system::InvalidOperationException);
}

TEST_F(RNModuleTest, EventPropertiesReadWhatWasLastWritten) {
  EXPECT_FALSE(module->AddEvent());
  EXPECT_FALSE(module->GetImageBase64());
  std::vector<std::string> seen;
  // A second write replaces the first callback and does not add to it, so the call below reaches
  // "second" alone.
  module->GetImageBase64([&](const std::string& value) { seen.push_back("first " + value); });
  module->GetImageBase64([&](const std::string& value) { seen.push_back("second " + value); });
  module->GetImageBase64()("x");
  EXPECT_EQ(seen, std::vector<std::string>{"second x"});
}

}  // namespace
}  // namespace MelvatroKiosk::testing
