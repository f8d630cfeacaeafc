// The keyboard-wedge scanner through the whole program: what the scanner types on the
// program's terminal reaches the bundle under Node.js as "SignalEvent".
#include <gtest/gtest.h>

#include "tests/e2e/KioskProcess.h"

namespace MelvatroKiosk::Testing {
namespace {

TEST(Scanner, EachFramedCodeTypedOnTheTerminalArrivesAsOneSignalEvent) {
  KioskProcess kiosk({
      .bundle = R"(
        const { AppRegistry, NativeEventEmitter, NativeModules } = require('react-native');
        new NativeEventEmitter(NativeModules.RNModule)
            .addListener('SignalEvent', (code) => console.log('scan', JSON.stringify(code)));
        AppRegistry.registerComponent('MelvatroKiosk', () => () => console.log('ready'));
      )",
      .settings = "[keys]\nsource = \"terminal\"\n",
      .terminal = true,
  });
  ASSERT_TRUE(kiosk.WaitForStdout("ready\n")) << kiosk.Stderr();
  // Key names, not characters: "q" is the key Q, "-" the minus key, Return the key Enter.
  kiosk.Type("typed first]q12-a]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"12-A\"\n")) << kiosk.Stderr();
  kiosk.Type("]Q7\r]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"7Enter\"\n")) << kiosk.Stderr();
  // A scanner that ends its lines with CR LF types one Enter; escape sequences are keys.
  kiosk.Type("]Q1\r\n2]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"1Enter2\"\n")) << kiosk.Stderr();
  kiosk.Type("]Q\x1b[1;5A\x1bOP\x1b[24~]Q");
  ASSERT_TRUE(kiosk.WaitForStdout("scan \"UpF1F12\"\n")) << kiosk.Stderr();
  EXPECT_EQ(kiosk.Stdout(),
            "ready\nscan \"12-A\"\nscan \"7Enter\"\nscan \"1Enter2\"\nscan \"UpF1F12\"\n");
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
