#include "platform/pickers/PickerCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/system/Errors.h"
#include "platform/ui/Application.h"

extern char** environ;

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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  // None of this process's sockets, pipes or devices go to the picker.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) Fail(command.front(), std::string("cannot be run: ") + std::strerror(result));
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
