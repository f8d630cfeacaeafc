// Tag printing and the printer check through the whole program: a bundle under Node.js calls
// the native module, which talks to a scripted print agent on a loopback port of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/KioskProcess.h"
#include "tests/platform/net/ScriptedAgent.h"

namespace MelvatroKiosk::Testing {
namespace {

using platform::net::testing::ScriptedAgent;
using Answer = ScriptedAgent::Answer;

// Prints each print event as a line, then runs `calls` in the root component.
std::string Bundle(const std::string& calls) {
  // The listeners are added before the component is registered, so no event can come too early.
  // JSON.stringify puts quotes around the value, which makes an empty text visible as "".
  return R"(
    const { AppRegistry, DeviceEventEmitter, NativeModules } = require('react-native');
    for (const name of ['PrintEvent', 'CheckPrintEvent']) {
      DeviceEventEmitter.addListener(name, (value) => console.log(name, JSON.stringify(value)));
    }
    const { RNModule } = NativeModules;
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      )" +
         calls + R"(
    });
  )";
}

// Gives one request per connection, so comparing the list also checks how many connections were
// made.
std::vector<std::string> Requests(const ScriptedAgent& agent) {
  std::vector<std::string> requests;
  for (const auto& connection : agent.Connections()) requests.push_back(connection.request);
  return requests;
}

TEST(Print, ATagPerItemAndTheLastPrintsAnswerReachJavaScript) {
  ScriptedAgent agent(0, [](const std::string& request, std::size_t index) {
    if (request != "TagPrint;_") return Answer{{"ok"}};
    return Answer{{index == 4 ? "\xEC\x99\x84\xEB\xA3\x8C" : "first"}};
  });
  KioskProcess kiosk({
      .bundle = Bundle("RNModule.print(['A100', '\xEC\xBB\xA4\xED\x94\xBC']);"),
      .printAgentPort = agent.Port(),
  });
  ASSERT_TRUE(kiosk.WaitForStdout("PrintEvent \"\xEC\x99\x84\xEB\xA3\x8C\"\n")) << kiosk.Stderr();
  // The program runs where the test runs, and the settings file lies there.
  EXPECT_EQ(Requests(agent),
            (std::vector<std::string>{
                "setFileName;" + (std::filesystem::current_path() / "QRCodeSettings.txt").string(),
                "setTagDts;A100!!A100",
                "TagPrint;_",
                "setTagDts;\xEC\xBB\xA4\xED\x94\xBC!!\xEC\xBB\xA4\xED\x94\xBC",
                "TagPrint;_",
            }));
  EXPECT_EQ(kiosk.Stderr().find("failed"), std::string::npos) << kiosk.Stderr();
}

TEST(Print, AnEmptyListConnectsToNobodyAndTheCheckAnswerArrivesVerbatim) {
  ScriptedAgent agent(0, [](const std::string&, std::size_t) { return Answer{{"READY \xFF"}}; });
  KioskProcess kiosk({
      .bundle = Bundle("RNModule.print(); RNModule.checkPrint();"),
      .printAgentPort = agent.Port(),
  });
  ASSERT_TRUE(kiosk.WaitForStdout("CheckPrintEvent \"READY \xEF\xBF\xBD\"\n")) << kiosk.Stderr();
  EXPECT_NE(kiosk.Stdout().find("PrintEvent \"\"\n"), std::string::npos) << kiosk.Stdout();
  EXPECT_EQ(Requests(agent), std::vector<std::string>{"~S,CHECK"});
}

TEST(Print, WithoutAnAgentBothEventsCarryTheEmptyTextAndTheKioskRunsOn) {
  KioskProcess kiosk({.bundle = Bundle(R"(
      RNModule.print(['A1', 'A2']);
      RNModule.checkPrint();
      setTimeout(() => console.log('still running'), 200);)")});
  ASSERT_TRUE(kiosk.WaitForStdout("still running\n")) << kiosk.Stderr();
  ASSERT_TRUE(kiosk.WaitForStdout("PrintEvent \"\"\n")) << kiosk.Stderr();
  ASSERT_TRUE(kiosk.WaitForStdout("CheckPrintEvent \"\"\n")) << kiosk.Stderr();
  EXPECT_EQ(kiosk.Stderr().find("failed"), std::string::npos) << kiosk.Stderr();
  // Six failed attempts, one line for the operator.
  const std::string line = "melvatro-kiosk: Cannot connect to 127.0.0.1:";
  const auto stderrText = kiosk.Stderr();
  EXPECT_NE(stderrText.find(line), std::string::npos) << stderrText;
  EXPECT_EQ(stderrText.find(line), stderrText.rfind(line)) << stderrText;
  EXPECT_FALSE(kiosk.WaitForExit(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
