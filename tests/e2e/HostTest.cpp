// The program as a whole: the host runs a bundle under Node.js.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/KioskProcess.h"

namespace MelvatroKiosk::Testing {
namespace {

using namespace std::chrono_literals;

// A path that cannot be opened gives an empty string, not an error. The harness writes no bundle
// for an empty text, so such a failure would show up later as missing output.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Signal 0 delivers nothing and only tests whether the pid exists. An ended process keeps its pid
// until it is reaped, so this polls for up to 10 seconds before giving its verdict.
bool Gone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  return kill(pid, 0) != 0;
}

TEST(Host, TheExampleApplicationStartsAndEndsCleanlyOnSigterm) {
  KioskProcess kiosk({.bundle = ReadFile(std::filesystem::path(MELVATRO_SOURCE_DIR) / "examples" /
                                         "index.windows.bundle")});
  EXPECT_TRUE(kiosk.WaitForStdout("MelvatroKiosk example started\n"))
      << kiosk.Stdout() << kiosk.Stderr();
  kiosk.Signal(SIGTERM);
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
}

TEST(Host, CtrlCEndsTheProgramAndItsRuntime) {
  KioskProcess kiosk({.bundle = R"(
    const { AppRegistry } = require('react-native');
    AppRegistry.registerComponent('MelvatroKiosk', () => () => console.log('pid ' + process.pid));
  )"});
  // This has to be an ASSERT: without a complete line, the parsing below would throw on missing
  // digits or read a cut-off number.
  ASSERT_TRUE(kiosk.WaitForStdout("\n")) << kiosk.Stderr();
  // With "pid 1234\n", substr(4) leaves "1234\n", and stoi stops at the newline.
  const pid_t runtime = std::stoi(kiosk.Stdout().substr(4));
  // The signal reaches the program alone, not its process group, so the runtime goes away only if
  // the program sees to it.
  kiosk.Signal(SIGINT);
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  EXPECT_TRUE(Gone(runtime));
  // A requested stop must not be reported as the runtime ending by itself.
  EXPECT_EQ(kiosk.Stderr().find("JavaScript runtime ended"), std::string::npos);
}

TEST(Host, ABundleThatThrowsWhileLoadingEndsTheProgramWithItsStack) {
  KioskProcess kiosk(
      {.bundle = "function start() { throw new TypeError('no screens'); }\nstart();\n"});
  // A timeout would give an empty optional, which never equals 1. Once a status is there the
  // output has been collected, so stderr can be read without another wait.
  EXPECT_EQ(kiosk.WaitForExit(), 1);
  const auto err = kiosk.Stderr();
  EXPECT_NE(err.find("index.windows.bundle failed while loading:\nTypeError: no screens\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("    at start ("), std::string::npos) << err;
  EXPECT_NE(err.find("melvatro-kiosk: the JavaScript runtime ended (exit status 1)\n"),
            std::string::npos)
      << err;
}

TEST(Host, ARuntimeThatEndsByItselfEndsTheProgram) {
  // The runtime's own status is 0 here, yet the program must still end with 1.
  KioskProcess kiosk({.bundle = "console.log('leaving'); process.exit(0);"});
  EXPECT_EQ(kiosk.WaitForExit(), 1);
  EXPECT_EQ(kiosk.Stdout(), "leaving\n");
  EXPECT_NE(kiosk.Stderr().find("melvatro-kiosk: the JavaScript runtime ended (exit status 0)\n"),
            std::string::npos)
      << kiosk.Stderr();
}

TEST(Host, AMissingBundleOrRuntimeIsNamed) {
  {
    // The bundle directory exists and is passed to the program, but no file is written into it.
    KioskProcess kiosk({});
    EXPECT_EQ(kiosk.WaitForExit(), 1);
    EXPECT_NE(kiosk.Stderr().find("melvatro-kiosk: cannot start the JavaScript application: the "
                                  "JavaScript bundle " +
                                  (kiosk.Directory() / "bundle" / "index.windows.bundle").string() +
                                  " does not exist\n"),
              std::string::npos)
        << kiosk.Stderr();
  }
  {
    // Custom settings replace the default text entirely, so the [keys] section has to be repeated.
    KioskProcess kiosk(
        {.bundle = "console.log('never')",
         .settings = "[host]\nnode = \"{dir}/no-node\"\n[keys]\nsource = \"none\"\n"});
    EXPECT_EQ(kiosk.WaitForExit(), 1);
    EXPECT_NE(kiosk.Stderr().find("cannot start the JavaScript application: the JavaScript "
                                  "runtime \"" +
                                  (kiosk.Directory() / "no-node").string() + "\" was not found\n"),
              std::string::npos)
        << kiosk.Stderr();
    EXPECT_EQ(kiosk.Stdout(), "");
  }
}

// Its stderr lines (the start line, a refused call) fail with EPIPE instead of ending it by
// SIGPIPE; the promise answered after them shows it ran on.
TEST(Host, AClosedStandardErrorLeavesTheProgramRunning) {
  KioskProcess kiosk({.bundle = R"(
    const fs = require('fs');
    const { AppRegistry, NativeModules } = require('react-native');
    AppRegistry.registerComponent('MelvatroKiosk', () => () => {
      fs.writeSync(4, '{"type":"call","module":"Nobody","method":"x","args":[]}\n');
      NativeModules.RNModule.registrate().catch(() => console.log('still running'));
    });
  )",
                      .closedStderr = true});
  EXPECT_TRUE(kiosk.WaitForStdout("still running\n")) << kiosk.Stdout();
  kiosk.Signal(SIGTERM);
  EXPECT_EQ(kiosk.WaitForExit(), 0);
}

TEST(Host, BadInputFromTheBundleIsReportedAndTheProgramGoesOn) {
  // In the raw string, \n stays a backslash and an n until JavaScript turns it into a newline.
  // Descriptor 4 thus gets two messages: a well-formed call to an unregistered method and a line
  // that is not JSON.
  KioskProcess kiosk({.bundle = R"(
    const fs = require('fs');
    const { AppRegistry, NativeModules } = require('react-native');
    fs.writeSync(4, '{"type":"call","module":"Nobody","method":"x","args":[]}\n{oops\n');
    AppRegistry.registerComponent('Elsewhere', () => () => {});
    setTimeout(() => console.log('still running'), 200);
  )"});
  // The timer fires 200 ms after the bad input, so its line shows that the runtime outlived all
  // three complaints.
  EXPECT_TRUE(kiosk.WaitForStdout("still running\n")) << kiosk.Stderr();
  const auto err = kiosk.Stderr();
  EXPECT_NE(err.find("melvatro-kiosk: ignored a call: no method Nobody.x is registered\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("melvatro-kiosk: ignored a malformed message from the JavaScript runtime: "
                     "{oops\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("melvatro-kiosk: no root component \"MelvatroKiosk\" is registered "
                     "(AppRegistry.registerComponent)\n"),
            std::string::npos)
      << err;
  kiosk.Signal(SIGTERM);
  EXPECT_EQ(kiosk.WaitForExit(), 0);
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
