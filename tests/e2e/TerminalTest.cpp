// The host on the terminal it was started from, as an operator uses it: control keys, a start
// in the background, another user's run, and the JavaScript runtime writing there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/KioskProcess.h"

namespace MelvatroKiosk::Testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kScanBundle = R"(
  const { AppRegistry, NativeEventEmitter, NativeModules } = require('react-native');
  new NativeEventEmitter(NativeModules.RNModule)
      .addListener('SignalEvent', (code) => console.log('scan', JSON.stringify(code)));
  AppRegistry.registerComponent('MelvatroKiosk', () => () => console.log('ready'));
)";

constexpr const char* kTerminalKeys = "[keys]\nsource = \"terminal\"\n";

// The terminal's mode as a shell leaves it for a program.
void ExpectModeOfAShell(const termios& mode) {
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | IEXTEN | ISIG),
            static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG));
  EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), static_cast<tcflag_t>(ICRNL | IXON));
  EXPECT_EQ(mode.c_cc[VQUIT], '\x1c');
  EXPECT_EQ(mode.c_cc[VSUSP], '\x1a');
}

TEST(Terminal, CtrlBackslashAndCtrlZNeitherEndNorStopTheHostAndCtrlCEndsItCleanly) {
  KioskProcess kiosk({.bundle = kScanBundle, .settings = kTerminalKeys, .terminal = true});
  ASSERT_TRUE(kiosk.WaitForStdout("ready\n")) << kiosk.Stderr();
  EXPECT_THAT(kiosk.Stderr(), HasSubstr(", keys terminal, "));
  kiosk.Type("\x1c\x1a\x13");  // Ctrl-\, Ctrl-Z, Ctrl-S
  kiosk.Type("]Q5]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"5\"\n")) << kiosk.Stderr();
  kiosk.Type("\x03");
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  ExpectModeOfAShell(kiosk.TerminalMode());
}

TEST(Terminal, StartedInTheBackgroundTheHostRunsWithKeysOffAndEndsOnSigterm) {
  KioskProcess kiosk(
      {.bundle = kScanBundle, .settings = kTerminalKeys, .terminal = true, .background = true});
  ASSERT_TRUE(kiosk.WaitForStdout("ready\n")) << kiosk.Stderr();
  EXPECT_THAT(kiosk.Stderr(), HasSubstr(", keys off: in the background, "));
  ExpectModeOfAShell(kiosk.TerminalMode());
  kiosk.Signal(SIGTERM);
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
}

TEST(Terminal, WithoutATerminalTheStartUpLineSaysThereAreNoKeys) {
  KioskProcess kiosk({.bundle = kScanBundle, .settings = kTerminalKeys});
  ASSERT_TRUE(kiosk.WaitForStdout("ready\n")) << kiosk.Stderr();
  EXPECT_THAT(kiosk.Stderr(), HasSubstr(", keys none: standard input is not a terminal, "));
}

TEST(Terminal, ATerminalTheHostMayNotOpenByItsPathStillDeliversScans) {
  // The pseudo-terminal is root's; the host runs as nobody, holding only the descriptor.
  const std::string setpriv = "/usr/bin/setpriv";
  const std::vector<std::string> asNobody = {setpriv, "--reuid=65534", "--regid=65534",
                                             "--clear-groups", "--"};
  const std::string probe = setpriv + " --reuid=65534 --regid=65534 --clear-groups -- test -x " +
                            KioskProcess::DefaultExecutable().string() + " 2>/dev/null";
  if (geteuid() != 0 || access(setpriv.c_str(), X_OK) != 0 || std::system(probe.c_str()) != 0) {
    GTEST_SKIP() << "cannot run the host as another user here (needs root and util-linux setpriv)";
  }
  KioskProcess kiosk(
      {.bundle = kScanBundle, .settings = kTerminalKeys, .terminal = true, .wrapper = asNobody});
  ASSERT_TRUE(kiosk.WaitForStdout("ready\n")) << kiosk.Stderr();
  kiosk.Type("]Q42]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"42\"\n")) << kiosk.Stderr();
}

TEST(Terminal, UnderTostopABundleThatLogsAndThenCallsExitEndsNormally) {
  KioskProcess kiosk({.bundle = R"(
                        const { AppRegistry, NativeModules } = require('react-native');
                        AppRegistry.registerComponent('MelvatroKiosk', () => () => {
                          console.log('logged on the terminal');
                          NativeModules.RNModule.exit();
                        });
                      )",
                      .settings = kTerminalKeys,
                      .terminal = true,
                      .terminalOutput = true,
                      .tostop = true});
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stdout();
  EXPECT_THAT(kiosk.Stdout(), HasSubstr("logged on the terminal"));
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
