// Runs the built melvatro-kiosk as a user would: its options, its settings errors, and how it
// ends on SIGINT and SIGTERM.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProcessEnd.h"
#include "tests/support/TemporaryDirectory.h"

// POSIX leaves the declaration of this variable to the program; the child's environment is copied
// from it.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(MELVATRO_BINARY_DIR) + "/app/melvatro-kiosk";

// The program as a child process, with its output read through pipes.
class Kiosk {
 public:
  // Starts the program at once with both outputs piped. Its input is the given descriptor, which
  // stays the caller's to close, or /dev/null when none is given.
  Kiosk(const std::vector<std::string>& arguments, const std::filesystem::path& home,
        int standardInput = -1) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child, which gets only the duplicates
    // made below, since dup2 does not carry the flag over. A spare write end in the child could
    // hold a pipe open after its output was closed.
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (standardInput >= 0) {
      posix_spawn_file_actions_adddup2(&actions, standardInput, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in args, so args must not change until the spawn is
    // done. The list ends with a null pointer, as exec requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A home of its own, so that no settings file of the user running the tests is read.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Variables with the MELVATRO_ prefix are dropped as well, so that values from the tester's
      // shell cannot change what the program does.
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") ||
          entry.starts_with("MELVATRO_")) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn returns the error number itself instead of setting errno, so zero means success.
    EXPECT_EQ(posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends; while it held them, reading would never reach end
    // of file and Pump would never return false.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
  }
  ~Kiosk() {
    // A negative status means Wait has not collected the child, so the process id still belongs to
    // it. This happens when a failed ASSERT leaves a test early, and the kill keeps the program
    // from outliving the test.
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // Reads output until `text` has appeared on standard output, at most ten seconds.
  bool WaitForOutput(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The search covers all output gathered so far, so a text split over two reads is still found.
    while (out.find(text) == std::string::npos && Clock::now() < deadline) {
      if (!Pump(std::chrono::milliseconds(50))) break;
    }
    return out.find(text) != std::string::npos;
  }

  // Reads all output and waits for the end: the exit status, or 128 + signal.
  int Wait() {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The output is read to its end before waiting, since a child blocked on a full pipe would
    // never exit.
    while (Pump(std::chrono::milliseconds(100)) && Clock::now() < deadline) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // An exit status is kept as it is, while death by an unhandled SIGTERM (15) gives 143. A test
    // that expects 0 therefore tells a handled signal from a fatal one.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  void Signal(int signal) { kill(pid_, signal); }

  std::string out;
  std::string err;

 private:
  // Reads what is there; false once both streams are closed.
  bool Pump(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int open = 0;
    // A closed stream is marked by -1, and poll ignores entries with a negative descriptor, so the
    // other stream can still be read alone.
    for (auto& fd : fds) open += fd.fd >= 0;
    if (open == 0) return false;
    // A timeout also returns true, because it means only that nothing has arrived yet; the
    // callers' deadlines end the waiting.
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return true;
    const auto drain = [](pollfd& fd, std::string& into, int& own) {
      // A hang-up may be reported without readable data. It still has to lead to a read, whose
      // result of zero is what closes the stream below.
      if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) return;
      char buffer[4096];
      // At most 4096 bytes are taken per call; poll reports whatever remains the next time.
      const ssize_t got = read(fd.fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
      } else {
        close(own);
        own = -1;
      }
    };
    drain(fds[0], out, out_);
    drain(fds[1], err, err_);
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
};

// Line ends are removed, a last line without one still counts, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class KioskProgramTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    return home_.Write(name, text);
  }

  // A bundle that notes the JavaScript runtime's process id and then says it is ready.
  std::string WriteBundle() {
    const auto pidFile = (home_ / "node.pid").string();
    // The process id is written synchronously before the component is registered, so the file is
    // complete once "ready" has been printed.
    Write("bundle/index.windows.bundle",
          "const { AppRegistry } = require('react-native');\n"
          "require('fs').writeFileSync('" +
              pidFile +
              "', String(process.pid));\n"
              "AppRegistry.registerComponent('MelvatroKiosk', () => () => { console.log('ready'); "
              "});\n");
    return (home_ / "bundle").string();
  }

  pid_t NodePid() {
    std::ifstream in(home_ / "node.pid");
    // Stays 0 when the file is missing or holds no number, which the caller rejects before using
    // it. Passed to kill, 0 would address the test's own process group.
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  // The shell returns zero only if the command was found and succeeded, so the tests that need the
  // runtime can skip themselves elsewhere.
  static bool HaveNode() { return std::system("node --version >/dev/null 2>&1") == 0; }

  melvatro::testing::TemporaryDirectory home_{"melvatro-kiosk"};
};

TEST_F(KioskProgramTest, HelpSaysWhatItDoesItsOptionsAndTheSettingsFile) {
  Kiosk kiosk({"--help"}, home_.Path());
  EXPECT_EQ(kiosk.Wait(), 0);
  EXPECT_THAT(kiosk.out, StartsWith("Usage: melvatro-kiosk [--config FILE] [--bundle-dir DIR] "
                                    "[--help] [LAUNCH ARGUMENTS...]\n"));
  for (const char* text : {"coffee-item kiosk", "--config FILE", "--bundle-dir DIR", "--help",
                           "kiosk.toml", "[host]", "bundle_dir", "[ocr]", "MELVATRO_OCR_SECRET",
                           "[companion]", "[keys]", "[relay]", "SIGINT", "SIGTERM", "SIGHUP"}) {
    EXPECT_THAT(kiosk.out, HasSubstr(text));
  }
  EXPECT_EQ(kiosk.err, "");
}

TEST_F(KioskProgramTest, BadOptionsGiveAUsageLineAndStatusTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "melvatro-kiosk: unknown option --bogus"},
      {{"--config"}, "melvatro-kiosk: option --config needs a value"},
      {{"-x", "launch"}, "melvatro-kiosk: unknown option -x"},
  };
  for (const auto& [arguments, message] : cases) {
    Kiosk kiosk(arguments, home_.Path());
    EXPECT_EQ(kiosk.Wait(), 2);
    const auto lines = Lines(kiosk.err);
    // Stops the test before the two lines below are indexed when the program printed less.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], message);
    EXPECT_THAT(lines[1], StartsWith("Usage: melvatro-kiosk "));
    // Usage shown because of an error belongs to the error stream, unlike the requested help,
    // which goes to standard output.
    EXPECT_EQ(kiosk.out, "");
  }
}

TEST_F(KioskProgramTest, BadSettingsGiveOneLineNamingFileAndKeyAndStatusOne) {
  const auto missing = (home_ / "missing.toml").string();
  const auto wrongType = Write("wrong.toml", "[keys]\nsource = 3\n");
  const auto malformed = Write("malformed.toml", "[keys\n");
  const auto secret = Write("secret.toml", "[ocr]\nsecret = \"hunter2\\r\\nX-Evil: 1\"\n");
  const std::pair<std::string, std::string> cases[] = {
      {missing, "melvatro-kiosk: " + missing + ": cannot read the settings file: No such file"},
      {wrongType, "melvatro-kiosk: " + wrongType + ":2: keys.source must be a string"},
      {malformed, "melvatro-kiosk: " + malformed + ":1:"},
      {secret, "melvatro-kiosk: " + secret + ":2: ocr.secret must not contain a control character"},
  };
  for (const auto& [file, message] : cases) {
    Kiosk kiosk({"--config", file}, home_.Path());
    EXPECT_EQ(kiosk.Wait(), 1) << file;
    const auto lines = Lines(kiosk.err);
    ASSERT_EQ(lines.size(), 1u) << kiosk.err;
    EXPECT_THAT(lines[0], StartsWith(message));
    EXPECT_THAT(kiosk.err, Not(HasSubstr("hunter2")));
  }
}

TEST_F(KioskProgramTest, UnknownKeysAreReportedAlsoWhenALaterValueEndsTheStart) {
  const auto file = Write("k.toml", "[keys]\nlayout = \"de\"\n[upload]\nhost = \"a/b\"\n");
  Kiosk kiosk({"--config", file}, home_.Path());
  EXPECT_EQ(kiosk.Wait(), 1);
  const auto lines = Lines(kiosk.err);
  ASSERT_EQ(lines.size(), 2u) << kiosk.err;
  EXPECT_EQ(lines[0], "melvatro-kiosk: " + file + ":2: unknown key keys.layout ignored");
  EXPECT_THAT(lines[1], StartsWith("melvatro-kiosk: " + file + ":4: upload.host must be"));
}

TEST_F(KioskProgramTest, RunsAndEndsCleanlyOnSigintAndSigterm) {
  if (!HaveNode()) GTEST_SKIP() << "no Node.js";
  const auto bundle = WriteBundle();
  const auto config = Write("kiosk.toml", "[keys]\nsource = \"none\"\n[surprise]\nkey = 1\n");
  for (const int signal : {SIGINT, SIGTERM}) {
    std::filesystem::remove(home_ / "node.pid");
    Kiosk kiosk({"--config", config, "--bundle-dir", bundle, "launch", "args"}, home_.Path());
    ASSERT_TRUE(kiosk.WaitForOutput("ready\n")) << kiosk.err;
    EXPECT_THAT(kiosk.err, HasSubstr("unknown key surprise ignored"));
    EXPECT_THAT(kiosk.err, HasSubstr("melvatro-kiosk: host configured: settings " + config +
                                     ", bundle directory " + bundle));
    const pid_t node = NodePid();
    ASSERT_GT(node, 0);
    kiosk.Signal(signal);
    EXPECT_EQ(kiosk.Wait(), 0) << "signal " << signal << ": " << kiosk.err;
    EXPECT_TRUE(melvatro::testing::WaitForProcessEnd(node, std::chrono::seconds(5)))
        << "the JavaScript runtime still runs";
  }
}

TEST_F(KioskProgramTest, GivesTheTerminalBackWhenEnded) {
  if (!HaveNode()) GTEST_SKIP() << "no Node.js";
  const auto bundle = WriteBundle();
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Looks only at echo and line-wise input, the two modes this test follows. The child's input is
  // the same terminal, so its changes show through this descriptor.
  const auto localModes = [&] {
    termios mode{};
    tcgetattr(slave, &mode);
    return mode.c_lflag & (ECHO | ICANON);
  };
  // Establishes the starting state; if the modes were already off, the comparison at the end would
  // prove nothing.
  ASSERT_EQ(localModes(), static_cast<tcflag_t>(ECHO | ICANON));
  {
    Kiosk kiosk({"--bundle-dir", bundle}, home_.Path(), slave);
    ASSERT_TRUE(kiosk.WaitForOutput("ready\n")) << kiosk.err;
    EXPECT_EQ(localModes(), 0u);  // keys are read one by one, unechoed
    kiosk.Signal(SIGTERM);
    EXPECT_EQ(kiosk.Wait(), 0);
  }
  // Read before either end is closed, because the terminal and its modes disappear with them.
  EXPECT_EQ(localModes(), static_cast<tcflag_t>(ECHO | ICANON));
  close(master);
  close(slave);
}

}  // namespace
