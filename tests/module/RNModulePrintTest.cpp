// Tag printing and the printer check against a scripted print agent on a loopback port of the
// test's own.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <filesystem>
#include <optional>
#include <thread>

#include "module/PrintAgentExchange.h"
#include "module/RNModule.h"
#include "tests/module/ModuleFixture.h"
#include "tests/platform/net/ScriptedAgent.h"
#include "tests/platform/net/SocketCount.h"

namespace MelvatroKiosk::testing {
namespace {

using namespace std::chrono_literals;
using platform::net::testing::OpenSockets;
using platform::net::testing::ScriptedAgent;
using Answer = ScriptedAgent::Answer;
// U+FFFD in UTF-8, which takes the place of bytes that can't be decoded.
const std::string kReplacement = "\xEF\xBF\xBD";

// One raised event, with the thread it came on. The defaulted comparison lets a test check a whole
// list at once, so a surplus event fails it as well.
struct Raised {
  std::string value;
  bool onUiThread;
  bool operator==(const Raised&) const = default;
};

class RNModulePrintTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    module = std::make_shared<RNModule>();
    module->PrintAgentPort(nobody.Port());
    module->PrintEvent([this](const std::string& value) { Record(printed, value); });
    module->CheckPrintEvent([this](const std::string& value) { Record(checked, value); });
  }

  void Record(std::vector<Raised>& events, const std::string& value) {
    // Asked at the moment of the call, on the thread that raises the event; later the answer would
    // only describe the test's own thread.
    events.push_back({value, view.Dispatcher().HasThreadAccess()});
  }

  // Runs the main view's loop until `done` holds, at most ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    // Hides the fixture's version. The loop gets ten seconds in steps of at most 10 ms, so that
    // `done` is looked at regularly even when no handler is ready.
    const auto end = std::chrono::steady_clock::now() + 10s;
    view.Io().restart();
    while (!done() && std::chrono::steady_clock::now() < end) view.Io().run_one_for(10ms);
    // Looked at once more, so a condition met by the very last handler still counts.
    return done();
  }

  // In the order of the connections; each connection carries a single command.
  static std::vector<std::string> Requests(const ScriptedAgent& agent) {
    std::vector<std::string> requests;
    for (const auto& connection : agent.Connections()) requests.push_back(connection.request);
    return requests;
  }

  std::shared_ptr<RNModule> module;
  std::vector<Raised> printed;
  std::vector<Raised> checked;
};

// Answers every command, the n-th connection's "TagPrint;_" with "printed n".
Answer AnswerEveryCommand(const std::string& request, std::size_t index) {
  // The index counts connections from zero and includes the other commands: with one id the file
  // name is 0, the tag data 1 and the print 2, so the event carries "printed 2".
  if (request == "TagPrint;_") return {{"printed " + std::to_string(index)}};
  return {{"ok"}};
}

TEST_F(RNModulePrintTest, OneIdGivesThePathItsTagDataAndAPrintEachOnAConnectionOfItsOwn) {
  ScriptedAgent agent(0, &AnswerEveryCommand);
  module->PrintAgentPort(agent.Port());
  module->Print(RNModule::OptionalTextList{{"A100"}});
  EXPECT_TRUE(agent.Connections().empty()) << "nothing runs before the UI loop";

  ASSERT_TRUE(RunUntil([&] { return !printed.empty(); }));
  EXPECT_EQ(printed, (std::vector<Raised>{{"printed 2", true}}));
  EXPECT_EQ(Requests(agent),
            (std::vector<std::string>{
                "setFileName;" + (std::filesystem::current_path() / "QRCodeSettings.txt").string(),
                "setTagDts;A100!!A100",
                "TagPrint;_",
            }));
  ASSERT_TRUE(agent.WaitForClosed(3)) << "every connection is closed after its exchange";
  for (const auto& connection : agent.Connections()) EXPECT_TRUE(connection.sendingSideOpen);
}

TEST_F(RNModulePrintTest, EachIdInTurnAndTheEventCarriesTheLastPrintsAnswerVerbatim) {
  ScriptedAgent agent(0, [](const std::string& request, std::size_t index) {
    if (index == 6) return Answer{{"\xEC\x99\x84\xEB\xA3\x8C;{\"code\":0}"}};
    return AnswerEveryCommand(request, index);
  });
  module->PrintAgentPort(agent.Port());
  // An item id in Hangul, an absent id and a repeated one.
  module->Print(RNModule::OptionalTextList{{"\xEC\xBB\xA4\xED\x94\xBC", std::nullopt, "A1"}});
  ASSERT_TRUE(RunUntil([&] { return !printed.empty(); }));
  const auto requests = Requests(agent);
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(std::vector(requests.begin() + 1, requests.end()),
            (std::vector<std::string>{
                "setTagDts;\xEC\xBB\xA4\xED\x94\xBC!!\xEC\xBB\xA4\xED\x94\xBC",
                "TagPrint;_",
                "setTagDts;!!",
                "TagPrint;_",
                "setTagDts;A1!!A1",
                "TagPrint;_",
            }));
  EXPECT_EQ(printed, (std::vector<Raised>{{"\xEC\x99\x84\xEB\xA3\x8C;{\"code\":0}", true}}));
}

TEST_F(RNModulePrintTest, TheLastPrintsAnswerIsKeptEvenWhenOnlyThatIsEmpty) {
  ScriptedAgent agent(0, [](const std::string& request, std::size_t index) {
    if (index == 4) return Answer{};
    return AnswerEveryCommand(request, index);
  });
  module->PrintAgentPort(agent.Port());
  module->Print(RNModule::OptionalTextList{{"A1", "A2"}});
  ASSERT_TRUE(RunUntil([&] { return !printed.empty(); }));
  EXPECT_EQ(printed, (std::vector<Raised>{{"", true}}));
}

TEST_F(RNModulePrintTest, AnEmptyOrAbsentListRaisesTheEmptyTextWithoutConnecting) {
  ScriptedAgent agent(0, &AnswerEveryCommand);
  module->PrintAgentPort(agent.Port());
  RecordingModuleBuilder builder;
  const auto registered = NewModule(builder);
  registered->PrintAgentPort(agent.Port());
  const auto context = std::make_shared<RecordingReactContext>();
  builder.Initialize(context);
  builder.CallVoid("print", nlohmann::json::array());           // no list
  builder.CallVoid("print", nlohmann::json::array({nullptr}));  // an empty list
  module->Print(RNModule::OptionalTextList{std::vector<RNModule::OptionalText>{}});
  ASSERT_TRUE(RunUntil([&] { return context->Events().size() == 2 && printed.size() == 1; }));
  for (const auto& event : context->Events()) {
    EXPECT_EQ(event.name, "PrintEvent");
    EXPECT_EQ(event.value, "");
  }
  EXPECT_EQ(printed, (std::vector<Raised>{{"", true}}));
  EXPECT_TRUE(agent.Connections().empty());
}

TEST_F(RNModulePrintTest, WithoutAnAgentTheEventsCarryTheEmptyTextAndStderrOneLine) {
  const int sockets = OpenSockets();
  ::testing::internal::CaptureStderr();
  module->Print(RNModule::OptionalTextList{{"A1", "A2"}});
  module->CheckPrint();
  ASSERT_TRUE(RunUntil([&] { return !printed.empty() && !checked.empty(); }));
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, (std::vector<Raised>{{"", true}}));
  EXPECT_EQ(checked, (std::vector<Raised>{{"", true}}));
  EXPECT_EQ(OpenSockets(), sockets);
  // Six failed attempts, one line.
  EXPECT_EQ(stderrText, std::string(program_invocation_short_name) +
                            ": Cannot connect to 127.0.0.1:" + std::to_string(nobody.Port()) +
                            ": Connection refused (not repeated until a connection to it "
                            "succeeds)\n");
}

TEST_F(RNModulePrintTest, TheCheckReplyIsReadToTheAgentsEndOrItsFirst2048BytesAsUtf8) {
  const std::string a2047(2047, 'a');
  struct Case {
    const char* name;
    Answer answer;
    std::string event;
  };
  const Case cases[] = {
      {"a short answer", {{"READY"}}, "READY"},
      {"an answer in parts", {{"RE", "A", "DY"}}, "READY"},
      {"closed without an answer", {}, ""},
      {"Hangul", {{"\xEC\xA4\x80\xEB\xB9\x84"}}, "\xEC\xA4\x80\xEB\xB9\x84"},
      {"malformed bytes, a byte-order mark kept",
       {{"\xEF\xBB\xBFOK\xFF\xC3"}},
       "\xEF\xBB\xBFOK" + kReplacement + kReplacement},
      {"longer than 2048 bytes", {{a2047 + "bc"}}, a2047 + "b"},
      {"a character cut at the limit", {{a2047 + "\xEC\xA4\x80"}}, a2047 + kReplacement},
      {"2048 bytes and no end", {{a2047 + "b"}, Answer::Then::Stall}, a2047 + "b"},
      {"reset after a part", {{"partial"}, Answer::Then::Reset}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAgent agent(0, [&](const std::string&, std::size_t) { return c.answer; });
    module->PrintAgentPort(agent.Port());
    checked.clear();
    module->CheckPrint();
    ASSERT_TRUE(RunUntil([&] { return !checked.empty(); }));
    EXPECT_EQ(checked, (std::vector<Raised>{{c.event, true}}));
    EXPECT_EQ(Requests(agent), std::vector<std::string>{"~S,CHECK"});
  }
}

TEST_F(RNModulePrintTest, JobsInterleaveAtEveryWaitAndEachRaisesItsOwnEvent) {
  ScriptedAgent agent(0, &AnswerEveryCommand);
  module->PrintAgentPort(agent.Port());
  // Called on a thread of the host's own, as the adapters are.
  std::thread([&] {
    module->Print(RNModule::OptionalTextList{{"A1"}});
    module->Print(RNModule::OptionalTextList{{"B1"}});
  }).join();
  ASSERT_TRUE(RunUntil([&] { return printed.size() == 2; }));
  const auto requests = Requests(agent);
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_TRUE(requests[0].starts_with("setFileName;"));
  EXPECT_TRUE(requests[1].starts_with("setFileName;"));
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "setTagDts;A1!!A1"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "setTagDts;B1!!B1"), 1);
  for (const auto& event : printed) {
    EXPECT_TRUE(event.value.starts_with("printed ")) << event.value;
    EXPECT_TRUE(event.onUiThread);
  }
}

TEST_F(RNModulePrintTest, JobsWithoutCallbacksEndQuietly) {
  const auto bare = std::make_shared<RNModule>();
  bare->PrintAgentPort(nobody.Port());
  const std::weak_ptr<RNModule> watch = bare;
  bare->Print(std::nullopt);
  bare->CheckPrint();
  EXPECT_TRUE(RunUntil([&] { return watch.use_count() == 1; }));
}

// The bound on one exchange, shortened: an agent that neither answers nor closes is given up.
TEST(PrintAgentExchange, AStalledExchangeIsGivenUpWithTheEmptyTextAndItsConnectionClosed) {
  struct Case {
    const char* name;
    Answer answer;
    std::string result;
  };
  // A part that has arrived is dropped when the time runs out: the second case gives the empty
  // text, not "part".
  const Case cases[] = {
      {"no answer and no end", {{}, Answer::Then::Stall}, ""},
      {"part of an answer and no end", {{"part"}, Answer::Then::Stall}, ""},
      {"an answer in time", {{"in time"}}, "in time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Port 0 lets the system choose a free one, which agent.Port() then reports; the exchange
    // takes its address as an argument and doesn't need the fixed port.
    ScriptedAgent agent(0, [&](const std::string&, std::size_t) { return c.answer; });
    asio::io_context io;
    // Stays without a value if the exchange never completes, which keeps that apart from an
    // exchange that ends with the empty text.
    std::optional<std::string> result;
    const auto started = std::chrono::steady_clock::now();
    asio::co_spawn(
        io, ExchangeWithPrintAgent("127.0.0.1", std::to_string(agent.Port()), "TagPrint;_", 200ms),
        [&](std::exception_ptr, std::string reply) { result = std::move(reply); });
    // Returns as soon as the exchange has finished and no work is left; the ten seconds only limit
    // a hang.
    io.run_for(10s);
    EXPECT_EQ(result, c.result);
    // Generous beside the bound of 200 ms, but below the ten seconds above, so an exchange that
    // doesn't give up by itself fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Giving up has to close the connection too, although the agent keeps its end open in the
    // stalled cases.
    EXPECT_TRUE(agent.WaitForClosed(1));
  }
}

}  // namespace
}  // namespace MelvatroKiosk::testing
