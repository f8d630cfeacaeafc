#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/react/JSValueArgs.h"
#include "platform/react/MessageCodec.h"
#include "platform/react/ReactError.h"
#include "platform/react/ReactNativeHost.h"
#include "platform/react/ReactRootView.h"
#include "platform/react/testing/ReactTestHost.h"
#include "platform/system/Errors.h"

namespace platform::react {
namespace {

using testing::ReactTestHost;

// What happened inside the host, in order, with the thread it happened on.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> entries;
  std::vector<std::thread::id> threads;
  // Both lists grow under one lock, so threads[i] is the thread that added entries[i]; the tests
  // index them in parallel.
  void Add(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
    threads.push_back(std::this_thread::get_id());
  }
};

// A package of one module "Probe" whose methods record what they read.
class ProbePackage final : public IReactPackageProvider {
 public:
  // Keeps a reference to the journal, which therefore has to outlive the package. The name lets
  // two packages sit in one host and be told apart in the entries.
  explicit ProbePackage(Journal& journal, std::string name = "Probe")
      : journal_(journal), name_(std::move(name)) {}

  // Set by the first initializer, so it is empty until the host has loaded; the event test emits
  // through it.
  IReactContextPtr context;
  // Counted where the module is made, on the JavaScript thread, and read by the tests on theirs,
  // hence atomic. A value of 1 after several runs shows that the instance was reused.
  std::atomic<int> modulesMade{0};

  void CreatePackage(IReactPackageBuilder& builder) override {
    journal_.Add("package " + name_);
    // The lambda runs later than CreatePackage: the journal shows both packages before the first
    // module. It captures this, so the package must live as long as the host can call into it.
    builder.AddModule(name_, [this](IReactModuleBuilder& module) -> std::shared_ptr<void> {
      ++modulesMade;
      journal_.Add("module " + name_);
      module.AddMethod("record", MethodReturnType::Void,
                       [this](const IJSValueReaderPtr& reader, const IJSValueWriterPtr&,
                              MethodResultCallback, MethodResultCallback) {
                         // Arguments that the call leaves out end up as these starting values: [7]
                         // gives number 7, flag false, and no text or list.
                         std::int32_t number = 0;
                         bool flag = false;
                         OptionalText text;
                         OptionalTextList list;
                         ReadArgs(*reader, number, flag, text, list);
                         std::string entry = "record " + std::to_string(number) + " " +
                                             (flag ? "true" : "false") + " " +
                                             (text ? "'" + *text + "'" : "none") + " ";
                         if (!list) {
                           entry += "none";
                         } else {
                           // The "?" would mark an item without a value. A null item doesn't show
                           // it, because it arrives as an empty text and prints as [].
                           for (const auto& item : *list) entry += "[" + item.value_or("?") + "]";
                         }
                         journal_.Add(entry);
                       });
      module.AddMethod("fail", MethodReturnType::Void,
                       [](const IJSValueReaderPtr&, const IJSValueWriterPtr&, MethodResultCallback,
                          MethodResultCallback) {
                         // The line break is deliberate input: the report is expected on one line,
                         // with a space in its place.
                         throw platform::system::InvalidOperationException("no board\nfound");
                       });
      module.AddMethod("echo", MethodReturnType::Promise,
                       [](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
                          MethodResultCallback resolve, MethodResultCallback reject) {
                         OptionalText text;
                         ReadArgs(*reader, text);
                         // Settled from another thread, twice: only the first counts.
                         std::thread([=] {
                           WriteArgs(*writer, text.value_or("<none>"));
                           resolve(writer);
                           reject(writer);
                           resolve(writer);
                         }).detach();
                       });
      module.AddMethod(
          "throwing", MethodReturnType::Promise,
          [](const IJSValueReaderPtr&, const IJSValueWriterPtr&, MethodResultCallback,
             MethodResultCallback) { throw platform::system::FormatException("bad input"); });
      module.AddMethod("callback", MethodReturnType::Callback,
                       [](const IJSValueReaderPtr&, const IJSValueWriterPtr& writer,
                          MethodResultCallback resolve, MethodResultCallback) {
                         // Two values in one write become the two arguments of the callback,
                         // [1,2].
                         WriteArgs(*writer, 1, 2);
                         resolve(writer);
                       });
      // Two initializers per module show that they run in the order they were added, and only
      // after the modules of both packages exist.
      module.AddInitializer([this](const IReactContextPtr& reactContext) {
        journal_.Add("init 1 " + name_);
        context = reactContext;
      });
      module.AddInitializer([this](const IReactContextPtr&) { journal_.Add("init 2 " + name_); });
      // The methods work on the package through this, so the module object only has to be a
      // non-null pointer.
      return std::make_shared<int>(0);
    });
  }

 private:
  Journal& journal_;
  std::string name_;
};

class ReactHostTest : public ::testing::Test {
 protected:
  // The order of these members matters. The packages take the journal and the host takes the
  // packages, so they are built in that order; destruction runs backwards and ends the host before
  // what its callbacks use.
  Journal journal;
  std::shared_ptr<ProbePackage> first = std::make_shared<ProbePackage>(journal, "First");
  std::shared_ptr<ProbePackage> probe = std::make_shared<ProbePackage>(journal);
  ReactTestHost host{{first, probe}};

  // A fatal failure here keeps the test body from running, so the tests can rely on a loaded host.
  void SetUp() override { ASSERT_TRUE(host.Start()) << host.Failure().value_or(""); }

  // Returns a copy made under the lock, so the caller can compare it while the host goes on adding
  // entries.
  std::vector<std::string> Entries() {
    std::lock_guard lock(journal.mutex);
    return journal.entries;
  }
};

TEST_F(ReactHostTest, LoadsPackagesModulesAndInitializersInOrderOnTheJSThread) {
  // The load goes in three passes over both packages: first the packages, then the modules, then
  // the initializers, with First ahead of Probe in each.
  const std::vector<std::string> expected{"package First", "package Probe", "module First",
                                          "module Probe",  "init 1 First",  "init 2 First",
                                          "init 1 Probe",  "init 2 Probe"};
  EXPECT_EQ(Entries(), expected);
  for (const auto thread : journal.threads) {
    EXPECT_EQ(thread, host.JSThreadId());
    EXPECT_NE(thread, std::this_thread::get_id());
  }

  const auto messages = host.Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0]["type"], "init");
  // The method kinds are compared as text, so the order of registration is checked too.
  EXPECT_EQ(messages[0]["modules"]["Probe"].dump(),
            R"({"record":"void","fail":"void","echo":"promise","throwing":"promise",)"
            R"("callback":"callback"})");
  EXPECT_EQ(messages[1].dump(), R"({"type":"run","component":"MelvatroKiosk","rootTag":1})");
}

TEST_F(ReactHostTest, ALaterRunUsesTheSameInstance) {
  host.Host().RunRootComponent("Other");
  host.Call("Probe", "record");  // the run is queued before the call
  EXPECT_EQ(first->modulesMade, 1);
  EXPECT_EQ(probe->modulesMade, 1);
  const auto messages = host.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2]["component"], "Other");
  // Root tags grow in steps of ten: the run from SetUp had 1, so this one has 11.
  EXPECT_EQ(messages[2]["rootTag"], 11);
}

TEST_F(ReactHostTest, CallsReadTheirArgumentsByPosition) {
  host.Call("Probe", "record", R"([2.9, 1, "x", ["a", 5, null]])"_json);
  host.Call("Probe", "record", R"([7])"_json);
  host.Call("Probe", "record", R"([null, null, null, null, "extra"])"_json);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[8], "record 2 true 'x' [a][5][]");
  EXPECT_EQ(entries[9], "record 7 false none none");
  EXPECT_EQ(entries[10], "record 0 false '' ");
  EXPECT_EQ(journal.threads[8], host.JSThreadId());
  EXPECT_TRUE(host.Messages().size() == 2u) << "a Void method answers nothing";
}

TEST_F(ReactHostTest, APromiseSettlesOnceFromAnyThread) {
  const auto id = host.Call("Probe", "echo", R"(["hello"])"_json);
  const auto settlement = host.WaitForSettlement(id);
  ASSERT_TRUE(settlement);
  EXPECT_TRUE(settlement->resolved);
  EXPECT_EQ(settlement->Value(), "hello");
  // Give late settlements the chance to show up.
  const auto later = host.CallAndWait("Probe", "echo");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Value(), "<none>");
  // The method settled three times; the second call has made its round trip by now, and still only
  // the first settlement of this id has been counted.
  EXPECT_EQ(host.SettlementCount(id), 1);
}

TEST_F(ReactHostTest, AFailingPromiseMethodRejectsWithTheErrorObject) {
  const auto settlement = host.CallAndWait("Probe", "throwing");
  ASSERT_TRUE(settlement);
  EXPECT_FALSE(settlement->resolved);
  // The code is the exception's number written as a string, not as a JSON number.
  EXPECT_EQ(settlement->Value().dump(),
            R"({"code":"-2146233033","message":"bad input","userInfo":null,)"
            R"("nativeStackWindows":""})");
}

TEST_F(ReactHostTest, CallbackMethodsGetTheWrittenValues) {
  const auto settlement = host.CallAndWait("Probe", "callback");
  ASSERT_TRUE(settlement);
  EXPECT_EQ(settlement->args.dump(), "[1,2]");
}

TEST_F(ReactHostTest, AFailingVoidMethodIsReportedAndTheHostGoesOn) {
  host.Call("Probe", "fail");
  // A successful call after the failed one shows that the exception didn't stop the JavaScript
  // thread.
  host.Call("Probe", "record", R"([1])"_json);
  const auto reports = host.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Probe.fail failed: no board found");
  EXPECT_EQ(Entries().back(), "record 1 false none none");
  EXPECT_FALSE(host.Failure());
}

TEST_F(ReactHostTest, UnknownMethodsAndMalformedLinesGetAClearAnswer) {
  // This call has an id to answer, so the unknown method comes back as a rejection. The raw call
  // below carries none and can only be reported.
  const auto settlement = host.CallAndWait("Probe", "nothing");
  ASSERT_TRUE(settlement);
  EXPECT_FALSE(settlement->resolved);
  EXPECT_EQ(settlement->Value()["message"], "no method Probe.nothing is registered");
  EXPECT_EQ(settlement->Value()["code"], "EUNSPECIFIED");

  host.SendLine(R"({"type":"call","module":"Nobody","method":"record","args":[]})");
  host.SendLine("{not json");
  host.SendLine(R"({"type":"dance"})");
  host.SendLine(R"([1,2])");
  const auto reports = host.Reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], "ignored a call: no method Nobody.record is registered");
  EXPECT_EQ(reports[1], "ignored a malformed message from the JavaScript runtime: {not json");
  host.Call("Probe", "record");
  EXPECT_EQ(Entries().back(), "record 0 false none none");
}

// Each line is refused with one report, and the host takes the next call as usual.
TEST_F(ReactHostTest, HostileLinesAreRefusedAndTheHostRunsOn) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  const std::string text(kFrameMinimum, 't');
  struct Case {
    std::string line;
    std::vector<std::string> frames;
    std::string why;
  };
  const std::vector<Case> cases = {
      {R"({"type":5,"module":"Probe","method":"record","args":[]})",
       {},
       R"(its "type" is not a text)"},
      {R"({"type":"call","module":["Probe"],"method":"record","args":[]})",
       {},
       R"(its "module" is not a text)"},
      {R"({"type":"call","module":"Probe","method":null,"args":[]})",
       {},
       R"(its "method" is not a text)"},
      {R"({"type":"call","module":"Probe","method":"record","args":"1"})",
       {},
       R"(its "args" is not an array)"},
      {R"({"type":"call","module":"Probe","method":"record","args":)" + deep + "}",
       {},
       "it nests deeper than 256 levels"},
      {R"({"type":"call","module":"Probe","method":"record","args":[],"frames":3})",
       {},
       "its frame list cannot be read"},
      {R"({"type":"call","module":"Probe","method":"record","args":[null],)"
       R"("frames":[["/args/1",4096]]})",
       {text},
       "a frame has no place in it"},
      {R"({"type":"call","module":"Probe","method":"record","args":[7],)"
       R"("numbers":[["/args/0","NaN"]]})",
       {},
       "its number list cannot be read"},
  };
  for (const auto& [line, frames, why] : cases) host.SendLine(line, frames);
  const auto reports = host.Reports();
  ASSERT_EQ(reports.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(reports[i].starts_with(
        "ignored a malformed message from the JavaScript runtime: " + cases[i].why + ": {"))
        << reports[i];
  }
  EXPECT_EQ(Entries().size(), 8u) << "no method was called";

  host.SendLine(R"({"type":"call","module":"Probe","method":"record",)"
                R"("args":[null,null,null],"numbers":[["/args/0","Infinity"],)"
                R"(["/args/1","NaN"]],"frames":[["/args/2",4096]]})",
                {text});
  EXPECT_EQ(Entries().back(), "record -1 true '" + text + "' none");
}

TEST_F(ReactHostTest, EventsCarryTheBareValueInOrderFromAnyThread) {
  const auto context = probe->context;
  ASSERT_TRUE(context);
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) {
      context->EmitJSEvent("RCTDeviceEventEmitter", "Count",
                           [i](IJSValueWriter& writer) { WriteValue(writer, i); });
    }
  });
  // Joining before the next emit fixes the order: the counts take indexes 0 to 99, Text 100 and
  // Nothing 101.
  other.join();
  context->EmitJSEvent("RCTDeviceEventEmitter", "Text", [](IJSValueWriter& writer) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    WriteValue(writer, std::string("a\xff"
                                   "b"));
  });
  // Without a function to write a value, the event carries null.
  context->EmitJSEvent("RCTDeviceEventEmitter", "Nothing", nullptr);
  ASSERT_TRUE(host.WaitForEvents(102));
  const auto events = host.Events();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)].value, i);
  EXPECT_EQ(events[100].emitter, "RCTDeviceEventEmitter");
  EXPECT_EQ(events[100].name, "Text");
  EXPECT_EQ(events[100].value,
            "a\xEF\xBF\xBD"
            "b");  // invalid UTF-8 crosses as U+FFFD
  EXPECT_TRUE(events[101].value.is_null());
}

TEST(ReactHost, AFailingPackageProviderFailsTheStart) {
  class Failing final : public IReactPackageProvider {
   public:
    void CreatePackage(IReactPackageBuilder&) override {
      throw platform::system::Exception("Class not registered: X");
    }
  };
  ReactTestHost host{{std::make_shared<Failing>()}};
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(host.Failure(), "cannot start the JavaScript application: Class not registered: X");
}

TEST(ReactRootView, BindingAHostRunsTheComponentOnceBothAreSet) {
  Journal journal;
  auto probe = std::make_shared<ProbePackage>(journal);
  ReactTestHost host{{probe}};
  // Shares the test host's host without owning it.
  ReactNativeHostPtr shared(std::shared_ptr<void>(), &host.Host());

  // The first view gets its host before its name and the second the other way round; a run starts
  // with whichever comes last.
  auto view = std::make_shared<ReactRootView>();
  view->ReactNativeHost(shared);
  EXPECT_FALSE(shared->IsInstanceLoaded());
  view->ComponentName("MelvatroKiosk");
  ASSERT_TRUE(host.Start("Ignored"));  // waits for the load the view started
  auto second = std::make_shared<ReactRootView>();
  second->ComponentName("MelvatroKiosk");
  second->ReactNativeHost(shared);
  second->ReactNativeHost(shared);  // the same host again: no new run
  // Queued behind the runs, so their messages are there when the list is read below.
  host.Call("Probe", "record");

  std::vector<std::string> runs;
  for (const auto& message : host.Messages()) {
    if (message["type"] == "run") runs.push_back(message["component"]);
  }
  // One run comes from each view and one from Start, whose component name is run as well. The
  // three share one instance, as the single module shows.
  EXPECT_EQ(runs, (std::vector<std::string>{"MelvatroKiosk", "Ignored", "MelvatroKiosk"}));
  EXPECT_EQ(probe->modulesMade, 1);
}

}  // namespace
}  // namespace platform::react
