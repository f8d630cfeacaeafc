#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/pickers/FileOpenPicker.h"
#include "platform/system/Errors.h"
#include "tests/support/ProcessEnd.h"

namespace platform::pickers {
namespace {

namespace fs = std::filesystem;

// Gives each operation an io_context of its own. run() returns once no work is left, so the future
// is ready by then, and get() hands over the value or rethrows the operation's exception.
template <typename T>
T RunToEnd(asio::awaitable<T> operation) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(operation), asio::use_future);
  io.run();
  return result.get();
}

std::size_t ThreadCount() {
  const fs::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

class FileOpenPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/melvatro-picker-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    picked = dir / "영수증 1.JPG";
    std::ofstream(picked, std::ios::binary) << "JPEG\0data";
  }
  void TearDown() override {
    fs::remove_all(dir);
    // Every picker command has been reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

  // The picker is a local that the coroutine uses, which works because RunToEnd blocks until the
  // coroutine is done. Null means the pick was cancelled.
  static std::shared_ptr<StorageFile> Pick(std::vector<std::string> command) {
    FileOpenPicker picker(std::move(command));
    return RunToEnd(picker.PickSingleFileAsync());
  }

  // Gives a text no real message equals when nothing is thrown, so a pick that wrongly succeeds
  // shows up as a mismatch in the comparison.
  static std::string Failure(std::vector<std::string> command) {
    try {
      Pick(std::move(command));
    } catch (const system::Exception& failure) {
      return failure.what();
    }
    return "(no failure)";
  }

  fs::path dir;
  fs::path picked;
};

TEST_F(FileOpenPickerTest, ThePrintedPathIsThePickedFile) {
  const auto file = Pick({"printf", "%s\n", picked.string()});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Name(), "영수증 1.JPG");
  EXPECT_EQ(file->Path(), picked.string());

  const auto stream = RunToEnd(file->OpenAsync(FileAccessMode::Read));
  EXPECT_EQ(stream->Size(), 4u);  // the literal ends at its NUL
  EXPECT_EQ(Text(stream->Read(100)), "JPEG");
  EXPECT_EQ(Text(stream->Read(100)), "");
  stream->Close();
  EXPECT_THROW(stream->Read(1), system::IOException);

  const auto plain = RunToEnd(file->OpenStreamForReadAsync());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*plain), {}), "JPEG");

  // Without a line end, and as the process's picker command.
  SetPickerCommand({"printf", "%s", picked.string()});
  FileOpenPicker configured;
  EXPECT_EQ(RunToEnd(configured.PickSingleFileAsync())->Path(), picked.string());
}

TEST_F(FileOpenPickerTest, ExitStatusOneWithoutOutputIsACancel) {
  EXPECT_EQ(Pick({"false"}), nullptr);
  EXPECT_EQ(Pick({"sh", "-c", "exit 1"}), nullptr);
}

TEST_F(FileOpenPickerTest, EveryOtherEndOfTheCommandFailsThePick) {
  // A cancel needs both status 1 and no output, so the first row, which prints a path and then
  // exits with 1, is a failure. A bare line end, as from `echo`, counts as no path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"sh", "-c", "echo /tmp/x; exit 1"}, "picker.command sh ended with exit status 1"},
      {{"sh", "-c", "exit 3"}, "picker.command sh ended with exit status 3"},
      {{"sh", "-c", "kill -TERM $$"}, "picker.command sh was ended by signal 15 (Terminated)"},
      {{"true"}, "picker.command true printed no path"},
      {{"sh", "-c", "echo"}, "picker.command sh printed no path"},
      {{"/nonexistent/zenity"},
       "picker.command /nonexistent/zenity cannot be run: No such file or directory"},
      {{}, "picker.command names no program"},
  };
  for (const auto& [command, message] : cases) EXPECT_EQ(Failure(command), message);

  // The command itself succeeds in both lines; a directory and a missing file are refused when the
  // printed path is turned into a file.
  EXPECT_THROW(Pick({"printf", "%s\n", dir.string()}), system::IOException);
  EXPECT_THROW(Pick({"printf", "%s\n", (dir / "gone.png").string()}), system::IOException);
}

TEST_F(FileOpenPickerTest, TheCommandRunsWithoutAShellAndWithoutOurDescriptors) {
  // Would a shell see this text, it would run the command inside it.
  const fs::path odd = dir / "$(touch pwned);x.png";
  std::ofstream(odd) << "x";
  EXPECT_EQ(Pick({"printf", "%s\n", odd.string()})->Name(), "$(touch pwned);x.png");
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  const int inherited = dup(STDERR_FILENO);  // not close-on-exec
  ASSERT_GE(inherited, 0);
  // The shell exits with 7 if it finds the inherited descriptor among its own. `read line` then
  // needs a standard input that ends, or the pick would hang. Last it prints $0, which is the
  // argument after the script text, here the picked path.
  const std::string check = "[ -e /proc/$$/fd/" + std::to_string(inherited) +
                            " ] && exit 7; read line; printf '%s\\n' \"$0\"";
  EXPECT_EQ(Pick({"sh", "-c", check, picked.string()})->Path(), picked.string());
  close(inherited);
}

TEST_F(FileOpenPickerTest, ThePickEndsWhenThePickerExitsAndTakesWhatItLeftBehind) {
  const fs::path childPid = dir / "child.pid";
  // The picker prints its path and exits; the child it started holds the output open.
  const std::vector<std::string> command = {"sh", "-c",
                                            "sleep 300 & echo $! > \"$1\"; printf '%s\\n' \"$0\"",
                                            picked.string(), childPid.string()};
  auto pick = std::async(std::launch::async, [&] { return Pick(command); });
  const bool done = pick.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  pid_t child = 0;
  std::ifstream(childPid) >> child;
  ASSERT_GT(child, 0);
  if (!done) kill(child, SIGKILL);
  ASSERT_TRUE(done) << "the pick waited for the picker's child";
  EXPECT_EQ(pick.get()->Path(), picked.string());
  EXPECT_TRUE(melvatro::testing::WaitForProcessEnd(child, std::chrono::seconds(10)));
}

TEST_F(FileOpenPickerTest, AnOpenPickerIsAwaitedOnTheLoopWithoutAThread) {
  const fs::path go = dir / "go";
  FileOpenPicker picker({"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; echo \"$0\"",
                         picked.string(), go.string()});
  asio::io_context io;
  const std::size_t before = ThreadCount();
  auto result = asio::co_spawn(io, picker.PickSingleFileAsync(), asio::use_future);
  io.poll();  // the picker runs and the pick waits for it
  EXPECT_EQ(ThreadCount(), before);
  std::ofstream(go).close();
  io.run();
  EXPECT_EQ(result.get()->Path(), picked.string());
}

TEST_F(FileOpenPickerTest, APickAbandonedWithItsLoopEndsThePickerAndWhatItStarted) {
  const fs::path childPid = dir / "child.pid";
  pid_t child = 0;
  {
    asio::io_context io;
    // Deaf to SIGTERM, like a hung dialog.
    FileOpenPicker picker(
        {"sh", "-c", "trap '' TERM; sleep 300 & echo $! > \"$0\"; wait", childPid.string()});
    asio::co_spawn(io, picker.PickSingleFileAsync(), asio::detached);
    io.poll();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(std::ifstream(childPid) >> child) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(melvatro::testing::WaitForProcessEnd(child, std::chrono::seconds(10)));
  // The picker was reaped (TearDown), and the next pick may open.
  EXPECT_TRUE(Pick({"printf", "%s\n", picked.string()}));
}

TEST_F(FileOpenPickerTest, OnlyOnePickerIsOpenAtATime) {
  asio::io_context io;
  // The sleep keeps this picker open while the second one, started on the same loop, makes its
  // attempt.
  FileOpenPicker first({"sh", "-c", "sleep 0.3; printf '%s\\n' \"$0\"", picked.string()});
  FileOpenPicker second({"printf", "%s\n", picked.string()});
  auto firstResult = asio::co_spawn(io, first.PickSingleFileAsync(), asio::use_future);
  auto secondResult = asio::co_spawn(io, second.PickSingleFileAsync(), asio::use_future);
  io.run();
  EXPECT_EQ(firstResult.get()->Path(), picked.string());
  // The second pick's exception waits in its future until get(), so it does not disturb the first
  // one, checked above.
  EXPECT_THROW(secondResult.get(), system::InvalidOperationException);
  // Once it is closed, the next may open.
  EXPECT_TRUE(RunToEnd(second.PickSingleFileAsync()));
}

}  // namespace
}  // namespace platform::pickers
