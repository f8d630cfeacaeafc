// The host with its real JavaScript side: Node.js running the prelude and a test bundle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/react/JSValueArgs.h"
#include "platform/react/NodeRuntime.h"
#include "platform/react/ReactError.h"
#include "platform/react/ReactNativeHost.h"
#include "platform/system/Errors.h"

namespace platform::react {
namespace {

using namespace std::chrono_literals;

// Collects what the bundle tells the host, and what the host reports.
struct Inbox {
  // Guards the fields below, which the host's callbacks fill while the test thread waits on
  // `changed`.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::optional<std::string> failure;
  std::vector<std::string> reports;

  void Add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    changed.notify_all();
  }
  // The predicate runs with the mutex held: it may read the fields, but must not call anything
  // that locks, such as Add. Returns false if it still does not hold when the time is up.
  template <class Predicate>
  bool WaitFor(Predicate predicate, std::chrono::seconds timeout = 20s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, predicate);
  }
  // Waits for the bundle's report "done" and returns every report before it.
  std::vector<std::string> UntilDone() {
    // A failure ends the wait as well, so a runtime that died does not cost the full twenty
    // seconds. The outcome is not looked at: after a failure or a timeout the lines so far are
    // returned, and the caller's comparison tells.
    WaitFor(
        [this] { return failure || std::find(lines.begin(), lines.end(), "done") != lines.end(); });
    std::lock_guard lock(mutex);
    std::vector<std::string> before;
    for (const auto& line : lines) {
      // Lines that arrive after "done" are left out, though they stay in `lines`.
      if (line == "done") break;
      before.push_back(line);
    }
    return before;
  }
};

// The module "Probe" the test bundles talk to.
class ProbePackage final : public IReactPackageProvider {
 public:
  // Keeps a reference, so the inbox has to outlive this provider and the methods it registers.
  explicit ProbePackage(Inbox& inbox) : inbox_(inbox) {}
  // Null until the module's initializer has run. Tests that use it first wait for a report from
  // the bundle, which can only come later.
  IReactContextPtr context;

  void CreatePackage(IReactPackageBuilder& builder) override {
    builder.AddModule("Probe", [this](IReactModuleBuilder& module) -> std::shared_ptr<void> {
      auto voidMethod = [&module](const char* name, auto body) {
        module.AddMethod(name, MethodReturnType::Void,
                         [body](const IJSValueReaderPtr& reader, const IJSValueWriterPtr&,
                                MethodResultCallback, MethodResultCallback) { body(*reader); });
      };
      voidMethod("report", [this](IJSValueReader& reader) {
        OptionalText text;
        ReadArgs(reader, text);
        inbox_.Add(text.value_or("<none>"));
      });
      voidMethod("kinds", [this](IJSValueReader& reader) {
        std::int32_t integer = 0;
        bool flag = false;
        OptionalText text;
        OptionalTextList list;
        ReadArgs(reader, integer, flag, text, list);
        std::string line = std::to_string(integer) + "|" + (flag ? "true" : "false") + "|" +
                           (text ? "'" + *text + "'" : "none") + "|";
        if (!list) {
          line += "none";
        } else {
          for (const auto& item : *list) line += "[" + item.value_or("?") + "]";
        }
        inbox_.Add(line);
      });
      // Emits `name` with `value` from a thread that is not the JS thread.
      voidMethod("emit", [this](IJSValueReader& reader) {
        OptionalText name, value;
        ReadArgs(reader, name, value);
        std::thread([context = context, name, value] {
          context->EmitJSEvent("RCTDeviceEventEmitter", name.value_or(""),
                               [&](IJSValueWriter& writer) { WriteValue(writer, *value); });
        }).join();
      });
      // Emits `name` with the number it was given, which crosses both ways.
      voidMethod("emitNumber", [this](IJSValueReader& reader) {
        OptionalText name;
        double value = 0;
        ReadArgs(reader, name, value);
        context->EmitJSEvent("RCTDeviceEventEmitter", name.value_or(""),
                             [value](IJSValueWriter& writer) { WriteValue(writer, value); });
      });
      voidMethod("addListener", [this](IJSValueReader& reader) {
        OptionalText name;
        ReadArgs(reader, name);
        inbox_.Add("addListener " + name.value_or("<none>"));
      });
      voidMethod("removeListeners", [this](IJSValueReader& reader) {
        std::int32_t count = 0;
        ReadArgs(reader, count);
        inbox_.Add("removeListeners " + std::to_string(count));
      });
      voidMethod("explode", [](IJSValueReader&) {
        throw platform::system::InvalidOperationException("no relay board");
      });
      module.AddMethod("echo", MethodReturnType::Promise,
                       [](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
                          MethodResultCallback resolve, MethodResultCallback) {
                         OptionalText text;
                         ReadArgs(*reader, text);
                         std::thread([=] {
                           WriteArgs(*writer, text.value_or("<none>"));
                           resolve(writer);
                         }).detach();
                       });
      module.AddMethod(
          "refuse", MethodReturnType::Promise,
          [](const IJSValueReaderPtr&, const IJSValueWriterPtr& writer, MethodResultCallback,
             MethodResultCallback reject) {
            std::thread([=] {
              RejectWithError(writer, reject, {-2147024809, "bad image", "   at Registrate()"});
            }).detach();
          });
      module.AddMethod("pair", MethodReturnType::TwoCallbacks,
                       [](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
                          MethodResultCallback resolve, MethodResultCallback reject) {
                         bool succeed = false;
                         ReadArgs(*reader, succeed);
                         WriteArgs(*writer, std::string(succeed ? "yes" : "no"), 2);
                         (succeed ? resolve : reject)(writer);
                       });
      module.AddInitializer([this](const IReactContextPtr& reactContext) {
        context = reactContext;
        // Before the bundle runs: a bundle that only listens still gets it.
        context->EmitJSEvent("RCTDeviceEventEmitter", "Early",
                             [](IJSValueWriter& writer) { WriteValue(writer, 1.5); });
      });
      return std::make_shared<int>(0);
    });
  }

 private:
  Inbox& inbox_;
};

// Writes what the JavaScript runtime prints on stderr into a file while a test runs.
class StderrCapture {
 public:
  // Redirects descriptor 2 itself, because a child process inherits descriptors and knows nothing
  // of this process's stream objects. The flush before it sends text already buffered to the old
  // target.
  explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The copy made by dup2 does not carry the close-on-exec flag of `fd`, so a runtime started
    // later still writes into the file.
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  void Restore() {
    // Restore runs from Stderr and again from the destructor; the second call finds -1 and does
    // nothing.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  // Opens the file anew on each call, so it gives what has been written up to that moment.
  std::string Text() const {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

class NodeBridgeTest : public ::testing::Test {
 protected:
  // As the program does where it starts: a write to a runtime that is gone fails with EPIPE
  // instead of ending the test.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  void SetUp() override {
    char pattern[] = "/tmp/melvatro-bridge-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    host_.PackageProviders().push_back(probe_);
    host_.InstanceSettings().BundleRootPath(dir_.string());
    host_.InstanceSettings().JavaScriptRuntimePath("node");
    // Failures and reports have fields of their own and do not go through Add, so these two
    // handlers lock and notify themselves.
    host_.InstanceFailed([this](const std::string& reason) {
      std::lock_guard lock(inbox_.mutex);
      inbox_.failure = reason;
      inbox_.changed.notify_all();
    });
    host_.MethodFailed([this](const std::string& what) {
      std::lock_guard lock(inbox_.mutex);
      inbox_.reports.push_back(what);
      inbox_.changed.notify_all();
    });
  }
  void TearDown() override {
    // Comes first, so that the runtime has ended before its stderr file and its bundle are
    // removed. One test has unloaded the instance by itself already, so a second call must do no
    // harm.
    host_.UnloadInstance();
    stderr_.reset();
    std::filesystem::remove_all(dir_);
  }

  void Run(const std::string& bundle) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the runtime is started.
    std::ofstream(dir_ / "index.windows.bundle") << bundle;
    // Has to precede the start, since the runtime takes over whatever descriptor 2 is at that
    // moment.
    stderr_.emplace(dir_ / "stderr.txt");
    host_.RunRootComponent("MelvatroKiosk");
  }
  std::string Stderr() {
    // Ends the capture, so later output of this process goes to the usual place again. Needs an
    // earlier Run, which creates the capture.
    stderr_->Restore();
    return stderr_->Text();
  }
  // Gives no value if the host reports nothing in time, which then differs from any expected
  // message.
  std::optional<std::string> WaitForFailure() {
    inbox_.WaitFor([this] { return inbox_.failure.has_value(); });
    std::lock_guard lock(inbox_.mutex);
    return inbox_.failure;
  }

  std::filesystem::path dir_;
  // The order of these members matters: the provider is built from the inbox, and the host,
  // declared after both, is destroyed before them, so its callbacks do not outlive what they write
  // to.
  Inbox inbox_;
  std::shared_ptr<ProbePackage> probe_ = std::make_shared<ProbePackage>(inbox_);
  ReactNativeHost host_;
  std::optional<StderrCapture> stderr_;
};

TEST_F(NodeBridgeTest, ArgumentsOfEveryKindReachTheDelegateConverted) {
  Run(R"(
    const { NativeModules, AppRegistry } = require('react-native');
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      const P = NativeModules.Probe;
      P.kinds(2.9, true, 'text', ['a', 1, 2.5, true, null]);
      P.kinds('42', 0, 5, 'not a list');
      P.kinds(' -7 ', 'x', 1e21, {});
      P.kinds('2.9', '', false, [[1], {}]);
      P.kinds();
      P.kinds(7);
      P.kinds(null, null, null, null, 'extra');
      P.kinds({a: 1}, [], [1], 3);
      P.kinds(4294967298, NaN, undefined, []);
      P.report('done');
    });
  )");
  const std::vector<std::string> expected{
      "2|true|'text'|[a][1][2.5][true][]",
      "42|false|'5'|",
      "-7|true|'1e+21'|",
      "0|false|'false'|[][]",
      "0|false|none|none",
      "7|false|none|none",
      "0|false|''|",
      "0|false|''|",
      "2|true|''|",  // NaN is a number that is not 0; undefined crosses as null
  };
  EXPECT_EQ(inbox_.UntilDone(), expected);
  EXPECT_FALSE(inbox_.failure);
}

// JSON has no form for them; they cross as numbers and convert as other numbers do.
TEST_F(NodeBridgeTest, NonFiniteNumbersCrossAsNumbersAndConvertAsNumbers) {
  Run(R"(
    const { NativeModules: { Probe }, DeviceEventEmitter, AppRegistry } = require('react-native');
    let events = 0;
    DeviceEventEmitter.addListener('N', (value) => {
      Probe.report('event ' + String(value));
      if (++events === 4) Probe.report('done');
    });
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      for (const n of [Infinity, -Infinity, NaN]) Probe.kinds(n, n, n, [n, {n}]);
      for (const n of [Infinity, -Infinity, NaN, -0]) Probe.emitNumber('N', n);
    });
  )");
  const std::vector<std::string> expected{
      "-1|true|'Infinity'|[Infinity][]",  // the integer saturates, then keeps its low 32 bits
      "0|true|'-Infinity'|[-Infinity][]",
      "0|true|'NaN'|[NaN][]",
      "event Infinity",
      "event -Infinity",
      "event NaN",
      "event 0",
  };
  EXPECT_EQ(inbox_.UntilDone(), expected);
}

TEST_F(NodeBridgeTest, PromisesResolveWithTheValueAndRejectWithAnError) {
  Run(R"(
    const { NativeModules: { Probe }, AppRegistry } = require('react-native');
    AppRegistry.registerComponent('MelvatroKiosk', () => async () => {
      const value = await Probe.echo('h\u00e9llo');
      Probe.report('resolved ' + JSON.stringify(value));
      try {
        await Probe.refuse();
        Probe.report('not rejected');
      } catch (e) {
        Probe.report(JSON.stringify([e instanceof Error, e.message, e.code, e.userInfo,
                                     e.nativeStackWindows]));
      }
      Probe.pair(true, (...a) => Probe.report('fail ' + a), (...a) => Probe.report('ok ' + a));
      Probe.pair(false, (...a) => Probe.report('fail ' + a), (...a) => Probe.report('ok ' + a));
      Probe.pair(true, () => {}, () => { throw new Error('a callback broke'); });
      Probe.pair(true, () => {}, () => Probe.report('after the broken callback'));
      setTimeout(() => Probe.report('done'), 50);
    });
  )");
  const std::vector<std::string> expected{
      "resolved \"h\xC3\xA9llo\"",
      R"x([true,"bad image","-2147024809",null,"   at Registrate()"])x",
      "ok yes,2",
      "fail no,2",
      "after the broken callback",
  };
  EXPECT_EQ(inbox_.UntilDone(), expected);
  EXPECT_NE(Stderr().find(": a message from the host failed: Error: a callback broke\n"),
            std::string::npos);
}

TEST_F(NodeBridgeTest, EventsReachListenersWithTheBareValueUntilRemoved) {
  // The 'Early' event was emitted by the initializer, before this bundle ran. The 'Tick' listener
  // removes itself twice and then has a second 'Tick' sent, followed by 'Last', which ends the
  // test.
  Run(R"(
    const RN = require('react-native');
    const { NativeModules: { Probe }, DeviceEventEmitter, NativeEventEmitter } = RN;
    Probe.report('same objects ' + (require('react-native') === RN &&
                                    RN.NativeModules === require('react-native').NativeModules));
    DeviceEventEmitter.addListener('Early', (value) => Probe.report('early ' + value));
    const emitter = new NativeEventEmitter(Probe);
    const tick = emitter.addListener('Tick', (value) => {
      Probe.report('tick ' + JSON.stringify(value));
      tick.remove();
      tick.remove();
      Probe.emit('Tick', 'two');
      Probe.emit('Last', 'x');
    });
    DeviceEventEmitter.addListener('Last', () => Probe.report('done'));
    RN.AppRegistry.registerComponent('MelvatroKiosk', () => () => Probe.emit('Tick', 'one'));
  )");
  // "early 1.5" follows "addListener Tick", although its listener was added first: events are
  // delivered once the bundle's top-level code has finished. There is one "removeListeners 1" for
  // two removals, and no line for the second tick.
  const std::vector<std::string> expected{
      "same objects true", "addListener Tick", "early 1.5", "tick \"one\"", "removeListeners 1",
  };
  EXPECT_EQ(inbox_.UntilDone(), expected);
}

// Short texts cross inside the JSON line, long ones as frames: the same rules hold for both.
TEST_F(NodeBridgeTest, TextStaysValidAcrossTheBridge) {
  Run(R"(
    const { NativeModules: { Probe }, DeviceEventEmitter, AppRegistry } = require('react-native');
    DeviceEventEmitter.addListener('Bytes', (value) => Probe.report('codes ' +
      [...value.slice(0, 4)].map((c) => c.codePointAt(0).toString(16)).join(' ') + ' of ' +
      value.length));
    DeviceEventEmitter.addListener('Last', () => Probe.report('done'));
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      const text = 'a\ud800b\udc00c\ud83d\ude00\\ud800';
      Probe.report(text);
      Probe.report(text + 'z'.repeat(5000));
      Probe.report('ready');
    });
  )");
  ASSERT_TRUE(inbox_.WaitFor([this] { return inbox_.lines.size() >= 3; }));
  for (const std::size_t tail : {0u, 5000u}) {
    probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Bytes", [&](IJSValueWriter& writer) {
      WriteValue(writer, std::string("x\xC3(y") + std::string(tail, 'y'));
    });
  }
  probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Last", nullptr);
  const std::string text =
      "a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD"
      "c\xF0\x9F\x98\x80\\ud800";
  const std::vector<std::string> expected{
      text,
      text + std::string(5000, 'z'),
      "ready",
      "codes 78 fffd 28 79 of 4",
      "codes 78 fffd 28 79 of 5004",
  };
  EXPECT_EQ(inbox_.UntilDone(), expected);
}

TEST_F(NodeBridgeTest, LargeAndManyMessagesArriveWholeAndInOrder) {
  Run(R"(
    const { NativeModules: { Probe }, DeviceEventEmitter, AppRegistry } = require('react-native');
    let expected = 0;
    DeviceEventEmitter.addListener('Seq', (value) => {
      if (value !== expected) Probe.report('out of order: ' + value + ' for ' + expected);
      expected += 1;
    });
    DeviceEventEmitter.addListener('Big', (value) => {
      Probe.report('big ' + value.length + ' after ' + expected);
      Probe.report('x'.repeat(3 * 1024 * 1024));
      Probe.report('done');
    });
    AppRegistry.registerComponent('MelvatroKiosk', () => () => Probe.report('ready'));
  )");
  // The report "ready" proves that the component runs, so both listeners exist before the first
  // event is sent.
  ASSERT_TRUE(inbox_.WaitFor([this] { return !inbox_.lines.empty(); }));
  const std::string big(5 * 1024 * 1024, 'b');  // far beyond what a pipe holds
  // The values run from 0 to 4999 and the listener counts along, so `expected` is 5000 when "Big"
  // arrives. A lost or misplaced event adds a line of its own.
  for (int i = 0; i < 5000; ++i) {
    probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Seq",
                                 [i](IJSValueWriter& writer) { WriteValue(writer, i); });
    // Half way, five mebibytes go to an event without a listener. They have to be read and dropped
    // without disturbing the sequence around them.
    if (i == 2500) {
      probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Ignored",
                                   [&](IJSValueWriter& writer) { WriteValue(writer, big); });
    }
  }
  probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Big",
                               [&](IJSValueWriter& writer) { WriteValue(writer, big); });
  const auto lines = inbox_.UntilDone();
  // "ready", the length line and the long text; a fourth would be an "out of order" report.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "big 5242880 after 5000");
  // The same check in the other direction, with three mebibytes from JavaScript to the host.
  EXPECT_EQ(lines[2], std::string(3 * 1024 * 1024, 'x'));
}

// Far longer than a pipe holds: they cross as frames, straight into their texts.
TEST_F(NodeBridgeTest, SixteenMebibyteTextsCrossIntactBothWays) {
  const std::string unit = "Base64/+= \xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80\"\\\n|";
  const std::size_t repeat = 16 * 1024 * 1024 / unit.size() + 1;
  std::string big;
  big.reserve(unit.size() * repeat);
  for (std::size_t i = 0; i < repeat; ++i) big += unit;
  Run(R"(
    const { NativeModules: { Probe }, DeviceEventEmitter, AppRegistry } = require('react-native');
    const big = 'Base64/+= \u00e9\ud55c\ud83d\ude00"\\\n|'.repeat()" +
      std::to_string(repeat) + R"();
    DeviceEventEmitter.addListener('Big', (value) => {
      Probe.report('event ' + (value === big ? 'intact' : 'changed: ' + value.length));
      Probe.report('done');
    });
    AppRegistry.registerComponent('MelvatroKiosk', () => async () => {
      const echoed = await Probe.echo(big);
      Probe.report('echo ' + (echoed === big ? 'intact' : 'changed: ' + echoed.length));
      Probe.report(big);
    });
  )");
  ASSERT_TRUE(inbox_.WaitFor([this] { return inbox_.lines.size() >= 2; }, 60s));
  probe_->context->EmitJSEvent("RCTDeviceEventEmitter", "Big",
                               [&](IJSValueWriter& writer) { WriteValue(writer, big); });
  const auto lines = inbox_.UntilDone();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "echo intact");
  EXPECT_TRUE(lines[1] == big) << "the argument changed: " << lines[1].size() << " bytes";
  EXPECT_EQ(lines[2], "event intact");
}

TEST_F(NodeBridgeTest, UnknownCallsAndFailingVoidMethodsAreReportedAndTheHostGoesOn) {
  Run(R"(
    const fs = require('fs');
    const { NativeModules, AppRegistry } = require('react-native');
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      NativeModules.Probe.report(typeof NativeModules.Probe.nothing + ' ' +
                                 typeof NativeModules.Nobody);
      NativeModules.Probe.explode();
      fs.writeSync(4, '{"type":"call","module":"Probe","method":"nothing","args":[]}\nnot json\n');
      fs.writeSync(4, '{"type":5}\n' + '['.repeat(300) + ']'.repeat(300) + '\n');
      // Frames are read whatever the header says of them: the next message is read as one.
      fs.writeSync(4, '{"type":"call","module":"Probe","method":"report","args":[],' +
                      '"frames":[["/args/0",5]]}\nnot a');
      NativeModules.Probe.report('done');
    });
  )");
  EXPECT_EQ(inbox_.UntilDone(), std::vector<std::string>{"undefined undefined"});
  std::lock_guard lock(inbox_.mutex);
  const std::vector<std::string> reports{
      "Probe.explode failed: no relay board",
      "ignored a call: no method Probe.nothing is registered",
      "ignored a malformed message from the JavaScript runtime: not json",
      R"(ignored a malformed message from the JavaScript runtime: its "type" is not a text: )"
      R"({"type":5})",
      "ignored a malformed message from the JavaScript runtime: it nests deeper than 256 levels: " +
          std::string(200, '[') + "...",
      "ignored a malformed message from the JavaScript runtime: a frame has no place in it: "
      R"({"type":"call","module":"Probe","method":"report","args":[],"frames":[["/args/0",5]]})",
  };
  EXPECT_EQ(inbox_.reports, reports);
  EXPECT_FALSE(inbox_.failure);
}

TEST_F(NodeBridgeTest, ABundleThatThrowsWhileLoadingEndsTheInstance) {
  Run("const a = 1;\nfunction load() { throw new Error('broken bundle'); }\nload();\n");
  EXPECT_EQ(WaitForFailure(), "the JavaScript runtime ended (exit status 1)");
  // Read only after the failure has been reported, when the runtime has ended and its output is
  // complete.
  const auto text = Stderr();
  EXPECT_NE(text.find("index.windows.bundle failed while loading:\nError: broken bundle\n"),
            std::string::npos)
      << text;
  // The stack has to name the bundle's own function, so that the place of the error can be found.
  EXPECT_NE(text.find("at load ("), std::string::npos) << text;
}

TEST_F(NodeBridgeTest, AMissingComponentGetsOneLineAndTheInstanceRunsOn) {
  // The timer shows that the runtime is still alive 100 ms later, and "wrong" would show that a
  // component of another name had been started in place of the missing one.
  Run(R"(
    const { NativeModules: { Probe }, AppRegistry } = require('react-native');
    AppRegistry.registerComponent('Other', () => () => Probe.report('wrong'));
    setTimeout(() => Probe.report('done'), 100);
  )");
  EXPECT_TRUE(inbox_.UntilDone().empty());
  EXPECT_FALSE(inbox_.failure);
  EXPECT_NE(Stderr().find(": no root component \"MelvatroKiosk\" is registered "
                          "(AppRegistry.registerComponent)\n"),
            std::string::npos);
}

TEST_F(NodeBridgeTest, ARuntimeThatEndsByItselfIsReported) {
  // Exits from a timer, after the bundle has loaded without error, so the status comes from the
  // script's own call and not from a failed load.
  Run("setTimeout(() => process.exit(3), 10);");
  EXPECT_EQ(WaitForFailure(), "the JavaScript runtime ended (exit status 3)");
}

TEST_F(NodeBridgeTest, MissingBundleOrRuntimeNamesWhatIsMissing) {
  // The setting is the name without its ending: the host looks for absent.bundle, while Run still
  // writes index.windows.bundle, which must not be used instead.
  host_.InstanceSettings().JavaScriptBundleFile("absent");
  Run("");
  // The start itself does not throw; the reason arrives through the InstanceFailed handler, as for
  // a runtime that ends later.
  EXPECT_EQ(WaitForFailure(), "cannot start the JavaScript application: the JavaScript bundle " +
                                  (dir_ / "absent.bundle").string() + " does not exist");
}

TEST_F(NodeBridgeTest, AMissingRuntimeIsNamed) {
  // Replaces the "node" set by SetUp, which works because the runtime is not looked up before Run.
  host_.InstanceSettings().JavaScriptRuntimePath("melvatro-no-such-node");
  Run("");
  EXPECT_EQ(WaitForFailure(),
            "cannot start the JavaScript application: the JavaScript runtime "
            "\"melvatro-no-such-node\" was not found");
}

TEST_F(NodeBridgeTest, TheRuntimeRunsInItsOwnProcessGroupAndEndsWithTheInstance) {
  // The runtime starts a child that would go on for thirty seconds if only the runtime were ended.
  // Its stdio is ignored, so it holds none of the pipes to the host.
  Run(R"(
    const { NativeModules: { Probe }, AppRegistry } = require('react-native');
    require('child_process').spawn('sleep', ['30'], { stdio: 'ignore' });
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      Probe.report(String(process.pid));
      Probe.report('done');
    });
  )");
  const auto lines = inbox_.UntilDone();
  ASSERT_EQ(lines.size(), 1u);
  const pid_t pid = std::stoi(lines[0]);
  // A process whose group id equals its own pid leads that group. The group also has to differ
  // from the test's own, or a signal to the group would reach the test as well.
  EXPECT_EQ(getpgid(pid), pid);
  EXPECT_NE(getpgid(pid), getpgid(0));
  host_.UnloadInstance();
  EXPECT_NE(kill(pid, 0), 0);  // reaped, not a zombie
  // What the runtime started was killed with it; its new parent reaps it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A negative pid addresses the whole group, and signal 0 only asks whether a member is left. The
  // ten-second limit is well below the thirty seconds of the sleep, so a child that ended by
  // itself cannot make the test pass.
  while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(kill(-pid, 0), 0);
  EXPECT_FALSE(inbox_.failure);  // ending it is not a failure
}

}  // namespace
}  // namespace platform::react
