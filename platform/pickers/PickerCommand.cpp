#include "platform/pickers/PickerCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/system/ChildProcess.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"

namespace platform::pickers {

namespace {

// A path is far shorter; more output than this is no answer of a picker.
constexpr std::size_t kMaxOutput = 64 * 1024;

[[noreturn]] void Fail(const std::string& program, const std::string& why) {
  throw system::InvalidOperationException("picker.command " + program + " " + why);
}

// The child as the exit hook sees it. It is reaped only after the hook can no longer signal
// it, so a signal never reaches a process that took over its number.
class RunningChild {
 public:
  explicit RunningChild(pid_t pid) : pid_(pid) {}

  void Terminate() {
    std::lock_guard lock(mutex_);
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  // Waits for the child to end, then reaps it; returns its wait status.
  int Reap() {
    siginfo_t info{};
    while (waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    pid_t pid;
    {
      std::lock_guard lock(mutex_);
      pid = pid_;
      pid_ = 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  std::mutex mutex_;
  pid_t pid_;
};

pid_t Spawn(const std::vector<std::string>& command, int output) {
  // None of this process's sockets, pipes or devices go to the picker.
  const platform::system::SpawnOptions options{.descriptors = {{output, STDOUT_FILENO}},
                                               .closeOthers = true};
  pid_t pid = 0;
  if (const int result = platform::system::SpawnProcess(command, options, pid); result != 0) {
    Fail(command.front(), std::string("cannot be run: ") + std::strerror(result));
  }
  return pid;
}

// Reads to the end, or up to kMaxOutput + 1 bytes.
std::string ReadAll(int fd) {
  std::string output;
  char buffer[4096];
  while (output.size() <= kMaxOutput) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return output;
}

}  // namespace

std::optional<std::string> RunPickerCommand(const std::vector<std::string>& command) {
  if (command.empty() || command.front().empty()) {
    throw system::InvalidOperationException("picker.command names no program");
  }
  const std::string& program = command.front();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    Fail(program, std::string("cannot be run: ") + std::strerror(errno));
  }
  pid_t pid;
  try {
    pid = Spawn(command, pipeFds[1]);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  close(pipeFds[1]);

  const auto child = std::make_shared<RunningChild>(pid);
  const auto hook = ui::Application::AtExit([child] { child->Terminate(); });
  std::string output = ReadAll(pipeFds[0]);
  const bool tooLong = output.size() > kMaxOutput;
  // Closing our end makes a picker that goes on writing fail instead of blocking.
  close(pipeFds[0]);
  if (tooLong) child->Terminate();
  const int status = child->Reap();
  ui::Application::RemoveAtExit(hook);

  if (tooLong) Fail(program, "printed more than " + std::to_string(kMaxOutput) + " bytes");
  if (WIFSIGNALED(status)) {
    Fail(program, "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")");
  }
  const int exitStatus = WEXITSTATUS(status);
  if (exitStatus == 1 && output.empty()) return std::nullopt;
  if (exitStatus != 0) Fail(program, "ended with exit status " + std::to_string(exitStatus));
  if (output.ends_with('\n')) output.pop_back();
  if (output.ends_with('\r')) output.pop_back();
  if (output.empty()) Fail(program, "printed no path");
  return output;
}

}  // namespace platform::pickers
