#include <errno.h>  // program_invocation_short_name
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/launcher/FullTrustProcessLauncher.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform::launcher {
namespace {

using ::testing::ElementsAre;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCompanionCommand({}); }
  void TearDown() override { SetCompanionCommand({}); }

  // The lines of `file` once it holds `count` lines, waiting at most five seconds.
  std::vector<std::string> WaitForLines(const std::filesystem::path& file, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < deadline) {
      lines.clear();
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  static bool HasChildren() { return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD; }

  melvatro::testing::TemporaryDirectory dir_{"melvatro-launcher"};
};

TEST_F(LauncherTest, StartsTheConfiguredCommandDetachedWithoutAShell) {
  const auto mark = dir_ / "mark";
  // The companion writes its arguments, its session, whether it has a terminal and what its
  // standard input is, then waits while its mark is there: removing it, or the test's folder,
  // ends it, whatever the test does meanwhile.
  const std::string script =
      "printf '%s\\n' \"$1\" > \"$0.tmp\"; "
      "echo $$ $(cut -d' ' -f6 /proc/$$/stat) >> \"$0.tmp\"; "
      "readlink /proc/$$/fd/0 >> \"$0.tmp\"; "
      "ls /proc/$$/fd | wc -l >> \"$0.tmp\"; "
      "mv \"$0.tmp\" \"$0\"; "
      "while [ -e \"$0\" ]; do sleep 0.02; done";
  SetCompanionCommand({"sh", "-c", script, mark.string(), "two words; $HOME"});

  testing::internal::CaptureStderr();
  const auto action = FullTrustProcessLauncher::LaunchFullTrustProcessForCurrentAppAsync();
  EXPECT_EQ(action.Status(), AsyncStatus::Completed);

  const auto lines = WaitForLines(mark, 4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "two words; $HOME");  // an argument as given, no shell expansion
  std::istringstream ids(lines[1]);
  pid_t pid = 0;
  pid_t session = 0;
  ids >> pid >> session;
  // A session of its own, which it does not lead, so it can never take a terminal.
  EXPECT_NE(session, getsid(0));
  EXPECT_NE(session, pid);
  EXPECT_EQ(lines[2], "/dev/null");
  EXPECT_EQ(lines[3], "3");  // 0, 1, 2 and nothing else (ls itself adds one it reads)
  // Nothing of it is left to this process: it is not our child, so no zombie can stay.
  EXPECT_FALSE(HasChildren());
  std::filesystem::remove(mark);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LauncherTest, ACompanionThatCannotStartIsReportedOncePerCause) {
  const std::string missing = (dir_ / "no-such-program").string();
  const std::string directory = dir_.Path().string();
  testing::internal::CaptureStderr();
  for (const auto& program : {missing, missing, directory, missing, directory}) {
    SetCompanionCommand({program, "--quiet"});
    EXPECT_EQ(FullTrustProcessLauncher::LaunchFullTrustProcessForCurrentAppAsync().Status(),
              AsyncStatus::Error);
  }
  const std::string name = program_invocation_short_name;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            name + ": companion.command " + missing +
                " cannot be started: No such file or directory\n" + name + ": companion.command " +
                directory + " cannot be started: Permission denied\n");
  EXPECT_FALSE(HasChildren());
}

TEST_F(LauncherTest, LaunchItselfReportsOnlyThroughItsResult) {
  const std::vector<std::vector<std::string>> commands = {
      {(dir_ / "no-such-program").string()},
      {"melvatro-no-such-program-in-path"},
      {dir_.Path().string()},  // a directory
      {},
  };
  for (const auto& command : commands) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto action = FullTrustProcessLauncher::Launch(command);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(action.Status(), AsyncStatus::Error);
    EXPECT_TRUE(action.ErrorCode());
    EXPECT_FALSE(HasChildren());
  }
  // No command configured: an error, and nothing to report.
  testing::internal::CaptureStderr();
  EXPECT_EQ(FullTrustProcessLauncher::LaunchFullTrustProcessForCurrentAppAsync().Status(),
            AsyncStatus::Error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LauncherTest, EachLaunchStartsAnotherProcess) {
  const auto log = dir_ / "log";
  const std::vector<std::string> command = {"sh", "-c", "echo started >> \"$0\"", log.string()};
  EXPECT_EQ(FullTrustProcessLauncher::Launch(command).Status(), AsyncStatus::Completed);
  EXPECT_EQ(FullTrustProcessLauncher::Launch(command).Status(), AsyncStatus::Completed);
  EXPECT_THAT(WaitForLines(log, 2), ElementsAre("started", "started"));
  EXPECT_FALSE(HasChildren());
}

}  // namespace
}  // namespace platform::launcher
