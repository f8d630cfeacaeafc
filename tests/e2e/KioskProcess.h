#pragma once
// End-to-end harness: runs the real melvatro-kiosk with a test bundle, a settings file of the
// test's own and a temporary home, and collects what it prints.
//
//   KioskProcess kiosk({.bundle = R"(... require('react-native') ...)"});
//   ASSERT_TRUE(kiosk.WaitForStdout("ready\n"));
//   kiosk.Signal(SIGTERM);
//   EXPECT_EQ(kiosk.WaitForExit(), 0);
//
// Everything lives in a temporary directory that goes away with the object:
//   <dir>/bundle/index.windows.bundle  the bundle (the program gets --bundle-dir <dir>/bundle)
//   <dir>/kiosk.toml                   the settings file (--config)
//   <dir>/home                         HOME; XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME
//                                      lie below it
// The program's standard input is /dev/null, or with `terminal` a pseudo-terminal that Type
// writes to; it runs in a process group of its own (with `terminal`, a session of its own),
// which is killed if it is still running when the object goes. It reaches the print agent at
// 127.0.0.1:`printAgentPort` (MELVATRO_TEST_PRINT_AGENT_PORT), by default a port where nothing
// listens, never the real agent's.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/net/UnusedPort.h"

namespace MelvatroKiosk::Testing {

class KioskProcess {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWait{30};

  struct Options {
    std::string bundle;  // the text of index.windows.bundle; none written when empty
    // The settings file's text. `{dir}` is replaced by the temporary directory.
    std::string settings = "[keys]\nsource = \"none\"\n";
    std::vector<std::string> arguments{};              // after the harness's own options
    std::map<std::string, std::string> environment{};  // added to HOME, XDG_*, PATH, LANG
    std::map<std::string, std::string> files{};        // more files, by path below the directory
    bool passBundleDir = true;                         // give --bundle-dir <dir>/bundle
    bool passConfig = true;                            // give --config <dir>/kiosk.toml
    // Standard input is a pseudo-terminal, the controlling terminal of the program, which
    // leads a session of its own and runs in the terminal's foreground.
    bool terminal = false;
    bool background = false;      // with `terminal`: another process group holds its foreground
    bool terminalOutput = false;  // with `terminal`: output goes there too, collected as stdout
    bool tostop = false;          // with `terminal`: background writers stop (stty tostop)
    bool closedStderr = false;  // standard error is a pipe whose reader is gone from the start
    std::uint16_t printAgentPort = 0;    // 0: a port where nothing listens
    std::filesystem::path executable{};  // default: the built melvatro-kiosk
    // A command the program runs under (setpriv ...); the directory is then readable by all.
    std::vector<std::string> wrapper{};
  };

  explicit KioskProcess(Options options);
  ~KioskProcess();
  KioskProcess(const KioskProcess&) = delete;
  KioskProcess& operator=(const KioskProcess&) = delete;

  const std::filesystem::path& Directory() const { return dir_; }
  pid_t Pid() const { return program_; }

  // Wait until the output holds `text` (true) or the time is up or the program ended without
  // it (false).
  bool WaitForStdout(const std::string& text, Clock::duration timeout = kWait);
  bool WaitForStderr(const std::string& text, Clock::duration timeout = kWait);

  // The exit status, or 128 + the signal that ended it; none when it still runs at the end
  // of `timeout`.
  std::optional<int> WaitForExit(Clock::duration timeout = kWait);

  void Signal(int signal);

  // Types `text` on the program's terminal, as a user at its keyboard would (needs `terminal`).
  void Type(const std::string& text);
  // The mode of the program's terminal now (needs `terminal`).
  termios TerminalMode() const;

  std::string Stdout();
  std::string Stderr();

  // The built program.
  static std::filesystem::path DefaultExecutable();

 private:
  void Collect(int stdoutFd, int stderrFd);
  bool WaitFor(const std::string& text, std::string KioskProcess::*stream, Clock::duration timeout);

  platform::net::testing::UnusedPort noPrintAgent_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;      // the child: the program, or the shell that runs it in the background
  pid_t program_ = -1;
  int terminal_ = -1;      // the pseudo-terminal's controlling side
  int terminalSide_ = -1;  // the program's side, held open to read its mode
  bool terminalOutput_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string stdout_;
  std::string stderr_;
  bool outputClosed_ = false;
  std::optional<int> status_;
  std::thread collector_;
};

}  // namespace MelvatroKiosk::Testing
