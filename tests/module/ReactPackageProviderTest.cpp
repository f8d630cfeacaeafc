/*
 * Checks the layer between the JavaScript host and the module: what the package provider
 * registers, how JSON arguments turn into native calls, and how events and errors travel back. A
 * test takes the provider from the fixture's package and runs it with a recording builder, which
 * collects the method bindings and initializers. Calls then go in by method name, while events
 * come out through the context handed to the builder's Initialize. Event properties stay empty
 * until that Initialize has run, so tests that raise events must call it first.
 */
#include <gtest/gtest.h>

#include "devices/relay/UsbRelayDeviceType.h"
#include "module/ReactPackageProvider.h"
#include "platform/react/JSValueArgs.h"
#include "platform/react/JsonJSValue.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "tests/module/ModuleFixture.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::hid::Buffer;
using platform::hid::InMemoryHidBackend;
using platform::react::MethodReturnType;
using Json = nlohmann::json;

// Expected relay report, compared as a whole so that any stray byte fails the test.
Buffer Report(std::uint8_t command, std::uint8_t channel) {
  return {0x00, command, channel, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Fails the test on any use: a method that must not read its arguments gets this.
class UntouchableReader final : public platform::react::IJSValueReader {
 public:
  // Claims a null value after flagging the failure, so a caller that does read can finish without
  // an exception.
  platform::react::JSValueType ValueType() override {
    Touched();
    return platform::react::JSValueType::Null;
  }
  bool GetNextObjectProperty(std::string&) override { return Touched(); }
  bool GetNextArrayItem() override { return Touched(); }
  std::string GetString() override { return Touched() ? "x" : ""; }
  bool GetBoolean() override { return Touched(); }
  std::int64_t GetInt64() override { return Touched(); }
  double GetDouble() override { return Touched(); }

 private:
  // Returns false every time, which tells a loop over properties or items that there are no more.
  // An offending method therefore ends with a recorded failure and does not loop forever.
  static bool Touched() {
    ADD_FAILURE() << "the arguments were read";
    return false;
  }
};

// Adds nothing to the fixture; it gives these tests their own suite name.
class ReactPackageProviderTest : public ModuleFixture {};

TEST_F(ReactPackageProviderTest, RegistersOneModuleWithEightMethodsAndSevenInitializers) {
  ASSERT_EQ(package.modules.size(), 1u);
  EXPECT_EQ(package.modules[0].first, "RNModule");

  RecordingModuleBuilder builder;
  // Calling the provider is what fills the builder, so the method list can be checked without
  // running Initialize.
  ASSERT_TRUE(NewModule(builder));
  const std::vector<std::pair<std::string, MethodReturnType>> expected = {
      {"signal", MethodReturnType::Void},
      {"registrate", MethodReturnType::Promise},
      {"print", MethodReturnType::Void},
      {"checkPrint", MethodReturnType::Void},
      {"exit", MethodReturnType::Void},
      {"addListener", MethodReturnType::Void},
      {"removeListeners", MethodReturnType::Void},
      {"file", MethodReturnType::Void},
  };
  // Stops the test on a size mismatch, since the loop below indexes the recorded methods by the
  // expected positions. The order of registration is checked too.
  ASSERT_EQ(builder.Methods().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(builder.Methods()[i].name, expected[i].first);
    EXPECT_EQ(builder.Methods()[i].returnType, expected[i].second) << expected[i].first;
  }
  // The number fits the six event properties plus the module's own Initialize.
  EXPECT_EQ(builder.InitializerCount(), 7u);
}

TEST_F(ReactPackageProviderTest, EachProviderCallMakesAModuleWithItsOwnBindings) {
  RecordingModuleBuilder firstBuilder, secondBuilder;
  const auto first = NewModule(firstBuilder);
  const auto second = NewModule(secondBuilder);
  ASSERT_NE(first, second);

  // A second package run registers the same provider again.
  RecordingPackageBuilder again;
  ReactPackageProvider().CreatePackage(again);
  ASSERT_EQ(again.modules.size(), 1u);
  RecordingModuleBuilder thirdBuilder;
  // The provider's result is cast back to the module's type before comparing. The first module is
  // still alive, so a new one cannot happen to have the same address.
  EXPECT_NE(std::static_pointer_cast<RNModule>(again.modules[0].second(thirdBuilder)), first);

  const auto firstContext = std::make_shared<RecordingReactContext>();
  const auto secondContext = std::make_shared<RecordingReactContext>();
  // Each builder gets its own context. If the bindings were shared, one of the events raised below
  // would show up in the wrong context or appear twice.
  firstBuilder.Initialize(firstContext);
  secondBuilder.Initialize(secondContext);
  first->PrintEvent()("one");
  second->PrintEvent()("two");
  ASSERT_EQ(firstContext->Events().size(), 1u);
  EXPECT_EQ(firstContext->Events()[0].value, "one");
  ASSERT_EQ(secondContext->Events().size(), 1u);
  EXPECT_EQ(secondContext->Events()[0].value, "two");

  // The adapters act on their own module: each Initialize equipped its own client.
  EXPECT_EQ(first->OcrHttpClient().DefaultRequestHeaders().GetValues("X-OCR-SECRET").size(), 1u);
  EXPECT_EQ(second->OcrHttpClient().DefaultRequestHeaders().GetValues("X-OCR-SECRET").size(), 1u);
}

TEST_F(ReactPackageProviderTest, EventsAreEmittedBareOnTheDeviceEventEmitter) {
  RecordingModuleBuilder builder;
  const auto module = NewModule(builder);
  // Nothing is bound before Initialize; the emitting callbacks are installed by the initializers.
  EXPECT_FALSE(module->AddEvent());
  EXPECT_FALSE(module->SignalEvent());
  const auto context = std::make_shared<RecordingReactContext>();
  builder.Initialize(context);

  // Raises each event through its property. AddEvent carries a number and the others text,
  // including an empty one and a text of JSON that must stay text.
  module->AddEvent()(2.5);
  module->SignalEvent()("]Q-free code");
  module->PrintEvent()("");
  module->CheckPrintEvent()("OK");
  module->GetResultOCR()("{\"images\":[]}");
  module->GetImageBase64()("iVBORw0KGgo=");
  // The same event with the same value again: it must be emitted a second time, not merged with
  // the first.
  module->SignalEvent()("]Q-free code");

  // Values are expected as they were passed, with no array around them, in the order they were
  // raised.
  const std::vector<std::pair<std::string, nlohmann::ordered_json>> expected = {
      {"AddEvent", 2.5},
      {"SignalEvent", "]Q-free code"},
      {"PrintEvent", ""},
      {"CheckPrintEvent", "OK"},
      {"GetResultOCR", "{\"images\":[]}"},
      {"GetImageBase64", "iVBORw0KGgo="},
      {"SignalEvent", "]Q-free code"},
  };
  const auto events = context->Events();
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].emitter, "RCTDeviceEventEmitter");
    EXPECT_EQ(events[i].name, expected[i].first);
    EXPECT_EQ(events[i].value, expected[i].second) << events[i].value.dump();
  }
}

TEST_F(ReactPackageProviderTest, SignalReadsChannelAndFlagByPosition) {
  relays->AddBoard({});
  RecordingModuleBuilder builder;
  NewModule(builder);
  builder.Initialize(std::make_shared<RecordingReactContext>());

  // Missing arguments fall back to defaults: no arguments mean channel 0 and off, and a lone 5
  // means channel 5 and off.
  builder.CallVoid("signal", Json::array());
  builder.CallVoid("signal", Json::array({5}));
  // Values are converted leniently: 2.9 is cut to channel 2, the text "7" becomes channel 7 and
  // the number 1 counts as on. Arguments past the second are ignored.
  builder.CallVoid("signal", Json::array({2.9, true}));
  builder.CallVoid("signal", Json::array({"7", 1, "extra", nullptr}));
  // An object has no positions to read, so it acts like an empty list: channel 0, off.
  builder.CallVoid("signal", Json::object());

  EXPECT_EQ(relays->SentReports(0),
            (std::vector<Buffer>{Report(0xFD, 0), Report(0xFD, 5), Report(0xFF, 2), Report(0xFF, 7),
                                 Report(0xFD, 0)}));
  // Every call opened the board and closed it again.
  EXPECT_EQ(relays->OpenCount(0), 5);
  EXPECT_EQ(relays->OpenHandles(0), 0);
}

TEST_F(ReactPackageProviderTest, SignalWithoutABoardFailsWithTheDriversError) {
  RecordingModuleBuilder builder;
  NewModule(builder);
  // A void method has no promise to reject, so the driver's exception comes straight out of the
  // call.
  EXPECT_THROW(builder.CallVoid("signal", Json::array({3, true})),
               platform::system::NullReferenceException);
}

TEST_F(ReactPackageProviderTest, MethodsWithoutArgumentsNeverReadThem) {
  RecordingModuleBuilder builder;
  const auto module = NewModule(builder);
  builder.Initialize(std::make_shared<RecordingReactContext>());
  // Runs the key subscription first, so that its hold on the module is already part of the count
  // taken next and only the two calls below can raise it.
  RunPosted();
  const auto held = module.use_count();

  builder.CallVoid("checkPrint", std::make_shared<UntouchableReader>());
  builder.CallVoid("file", std::make_shared<UntouchableReader>());
  // Each posted its work to the main view, which holds the module, and returned. The work is
  // not run: the printer check would talk to the print agent's port.
  EXPECT_EQ(module.use_count(), held + 2);
}

TEST_F(ReactPackageProviderTest, ExitIgnoresItsArgumentsAndEndsTheProcessWithStatusZero) {
  // The threadsafe style starts the test binary afresh for the child process, which avoids forking
  // while other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, so ending the process there leaves the other tests alone. It
  // creates an application first because Exit fails without one. The empty pattern accepts any
  // error output; only the exit status is checked.
  EXPECT_EXIT(
      {
        struct TestApplication : platform::ui::Application {};
        new TestApplication();
        RecordingModuleBuilder builder;
        NewModule(builder);
        builder.CallVoid("exit", std::make_shared<UntouchableReader>());
        builder.CallVoid("exit", Json::array({1, "x"}));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ReactPackageProviderTest, ListenerMethodsTakeAnyArgumentsAndDoNothing) {
  relays->AddBoard({});
  RecordingModuleBuilder builder;
  NewModule(builder);
  const auto context = std::make_shared<RecordingReactContext>();
  builder.Initialize(context);
  // Empties the queue of the work posted by Initialize, so that the zero expected below speaks for
  // the listener calls alone.
  RunPosted();
  // Covers no arguments, the usual event name, unexpected types and values that are not lists at
  // all. None may throw.
  for (const Json& args : {Json::array(), Json::array({"PrintEvent"}), Json::array({nullptr, 3}),
                           Json::object(), Json("text")}) {
    builder.CallVoid("addListener", args);
    builder.CallVoid("removeListeners", args);
  }
  // Three possible side effects are ruled out: an emitted event, work posted to the UI loop and a
  // relay being opened.
  EXPECT_TRUE(context->Events().empty());
  EXPECT_EQ(RunPosted(), 0u);
  EXPECT_EQ(relays->OpenCount(0), 0);
}

TEST_F(ReactPackageProviderTest, RegistrateRejectsFromTheWorkerPoolWithTheHostsErrorObject) {
  RecordingModuleBuilder builder;
  NewModule(builder);
  // The item is valid and only the image is not, because of its "data:" prefix, so the rejection
  // comes from decoding. No server is needed, as decoding fails before anything is sent.
  const auto promise = builder.CallPromise(
      "registrate", Json::array({"key", "{\"name\":\"x\"}", "data:image/png;base64,AAAA"}));
  ASSERT_EQ(promise->Wait(), RecordedPromise::State::Rejected);
  // Even a failure that needs no network is reported from another thread, not inside the call.
  EXPECT_NE(promise->SettledOn(), std::this_thread::get_id());
  const auto expected = nlohmann::ordered_json::parse(
      R"([{"code":"-2146233033","message":"The input is not valid Base64 text: a character )"
      R"(outside the Base64 alphabet at position 5.","userInfo":null,"nativeStackWindows":""}])");
  // The ordered JSON type keeps members as written, so comparing the dumped texts also checks
  // their order.
  EXPECT_EQ(promise->Value().dump(), expected.dump());
}

TEST_F(ReactPackageProviderTest, UsbRelayDeviceTypeCrossesAsItsIntegerValue) {
  using platform::react::JSValueSerializers;
  // Without these registrations the reads and writes below would have nothing to work with, so the
  // test stops here if either is missing.
  ASSERT_TRUE(JSValueSerializers::HasReader<UsbRelayDeviceType>());
  ASSERT_TRUE(JSValueSerializers::HasWriter<UsbRelayDeviceType>());

  // Conversion follows the integer rules: null gives 0, the text "4" gives 4, 2.9 is cut to 2 and
  // true gives 1.
  for (const auto& [json, expected] : std::vector<std::pair<Json, std::int32_t>>{
           {3, 3}, {nullptr, 0}, {8, 8}, {"4", 4}, {2.9, 2}, {true, 1}}) {
    platform::react::JsonJSValueReader reader(json);
    // Given a definite value before each read, since ReadValue fills the variable in place.
    auto value = UsbRelayDeviceType::USB_RELAY_DEVICE_ONE_CHANNEL;
    platform::react::ReadValue(reader, value);
    EXPECT_EQ(static_cast<std::int32_t>(value), expected) << json.dump();
  }

  platform::react::JsonJSValueWriter writer;
  platform::react::WriteValue(writer, UsbRelayDeviceType::USB_RELAY_DEVICE_EIGHT_CHANNEL);
  // Written as the bare number 8, not as the member's name or a quoted text.
  EXPECT_EQ(writer.Value().dump(), "8");
}

}  // namespace
}  // namespace MelvatroKiosk::testing
