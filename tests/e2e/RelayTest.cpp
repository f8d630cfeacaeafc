// Relay switching through the whole program: a bundle under Node.js calls the native module,
// which switches the simulated relay board.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/hid/HidapiBackend.h"
#include "tests/e2e/KioskProcess.h"

namespace MelvatroKiosk::Testing {
namespace {

// A file that can't be opened gives the empty text, so a missing report shows up as a failed
// comparison with the expected lines.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// "{dir}" stands for the program's own directory: the test reads the same reports.txt back through
// kiosk.Directory().
constexpr const char* kSimulatedBoard =
    "[keys]\nsource = \"none\"\n[relay]\nbackend = \"simulated:{dir}/reports.txt\"\n";

TEST(Relay, SignalSwitchesTheBoardAndExitEndsTheProgramWithStatusZero) {
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules } = require('react-native');
        NativeModules.RNModule.signal(3, true);
        NativeModules.RNModule.signal(3, false);
        NativeModules.RNModule.exit();
      )",
      .settings = kSimulatedBoard,
  });
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  // One line for each call, in call order. The second byte is FF for on and FD for off, the third
  // is the relay number, here 3, and zeros fill the report up to nine bytes.
  EXPECT_EQ(ReadFile(kiosk.Directory() / "reports.txt"),
            "00 FF 03 00 00 00 00 00 00\n00 FD 03 00 00 00 00 00 00\n");
}

TEST(Relay, ASignalWithoutABoardIsReportedAndTheKioskRunsOn) {
  if (!platform::hid::HidapiBackend().FindAll(0xFF00, 0x0001)->empty()) {
    GTEST_SKIP() << "a relay board is attached";
  }
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules, AppRegistry } = require('react-native');
        AppRegistry.registerComponent('MelvatroKiosk', () => () => {
          NativeModules.RNModule.signal(1, true);
          NativeModules.RNModule.signal(1, false);
          setTimeout(() => console.log('still running'), 100);
        });
      )",
      .settings = "[keys]\nsource = \"none\"\n[relay]\nbackend = \"hidapi\"\n",
  });
  ASSERT_TRUE(kiosk.WaitForStdout("still running\n")) << kiosk.Stderr();
  // Each call fails; what was looked for is said once.
  const std::string stderrText = kiosk.Stderr();
  EXPECT_EQ(Count(stderrText,
                  "melvatro-kiosk: RNModule.signal failed: Object reference not set to an instance "
                  "of an object.\n"),
            2u)
      << stderrText;
  EXPECT_EQ(Count(stderrText, "melvatro-kiosk: no HID device with usage page 0xFF00 and usage 1\n"),
            1u)
      << stderrText;
  EXPECT_FALSE(kiosk.WaitForExit(std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
