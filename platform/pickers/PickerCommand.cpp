#include "platform/pickers/PickerCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/system/ChildProcess.h"
#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"

namespace platform::pickers {

namespace {

// A path is far shorter; more output than this is no answer of a picker.
constexpr std::size_t kMaxOutput = 64 * 1024;

[[noreturn]] void Fail(const std::string& program, const std::string& why) {
  throw system::InvalidOperationException("picker.command " + program + " " + why);
}

// The picker as the exit hook sees it: the leader of a process group of its own, so that what
// it starts ends with it. The group is signalled only while its leader is not yet reaped, so
// its number cannot have passed to another group meanwhile.
class RunningChild {
 public:
  explicit RunningChild(pid_t pid) : pid_(pid) {}

  // Ends the picker and everything it started.
  void Terminate() {
    std::lock_guard lock(mutex_);
    if (pid_ > 0) kill(-pid_, SIGTERM);
  }

  // Waits for the picker itself to end, ends what is left of its group, then reaps the
  // picker; returns its wait status.
  int Reap() {
    siginfo_t info{};
    while (waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    Terminate();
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
  const platform::system::SpawnOptions options{
      .descriptors = {{output, STDOUT_FILENO}}, .ownProcessGroup = true, .closeOthers = true};
  pid_t pid = 0;
  if (const int result = platform::system::SpawnProcess(command, options, pid); result != 0) {
    Fail(command.front(), std::string("cannot be run: ") + std::strerror(result));
  }
  return pid;
}

// Appends what `fd` holds now to `output`; false once the writers have closed it or more
// than kMaxOutput bytes are in.
bool ReadAvailable(int fd, std::string& output) {
  char buffer[4096];
  while (output.size() <= kMaxOutput) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return false;
}

// Reads the picker's output (a non-blocking pipe) until its writers close it, or until the
// picker itself has exited and what it printed has been read: a child that it left behind
// holding the pipe must not keep the pick open. Reads up to kMaxOutput + 1 bytes.
std::string ReadOutput(int fd, pid_t pid) {
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd watched[2] = {{fd, POLLIN, 0}, {exited, POLLIN, 0}};
  std::string output;
  while (ReadAvailable(fd, output)) {
    watched[1].revents = 0;
    // Without a pidfd, the pipe's end alone ends the reading.
    if (poll(watched, exited >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      ReadAvailable(fd, output);
      break;
    }
  }
  if (exited >= 0) close(exited);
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
    // Only our end: the picker writes as to any pipe.
    if (fcntl(pipeFds[0], F_SETFL, O_NONBLOCK) != 0) {
      Fail(program, std::string("cannot be run: ") + std::strerror(errno));
    }
    pid = Spawn(command, pipeFds[1]);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  close(pipeFds[1]);

  const auto child = std::make_shared<RunningChild>(pid);
  const auto hook = system::AtExit([child] { child->Terminate(); });
  std::string output = ReadOutput(pipeFds[0], pid);
  const bool tooLong = output.size() > kMaxOutput;
  // Closing our end makes a picker that goes on writing fail instead of blocking.
  close(pipeFds[0]);
  if (tooLong) child->Terminate();
  const int status = child->Reap();
  system::RemoveAtExit(hook);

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
