#include "platform/launcher/FullTrustProcessLauncher.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/system/FailureLines.h"
#include "platform/system/ProcessOption.h"

namespace platform::launcher {

namespace {

system::ProcessOption<std::vector<std::string>>& CompanionCommand() {
  static system::ProcessOption<std::vector<std::string>> command{{}};
  return command;
}

// Between fork and exec only async-signal-safe calls are made: the process has other threads.
[[noreturn]] void Fail(int pipe, int error) {
  (void)!write(pipe, &error, sizeof error);
  _exit(127);
}

[[noreturn]] void RunDetached(char* const argv[], int errorPipe) {
  if (setsid() < 0) Fail(errorPipe, errno);
  // The second child is not a session leader, so it can never take a controlling terminal;
  // its parent ends at once and leaves it to the system's reaper.
  const pid_t program = fork();
  if (program < 0) Fail(errorPipe, errno);
  if (program > 0) _exit(0);

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) std::signal(signal, SIG_DFL);

  const int null = open("/dev/null", O_RDWR);
  if (null < 0) Fail(errorPipe, errno);
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(null, fd) < 0) Fail(errorPipe, errno);
  }
  if (null > 2) close(null);
  // Everything else this process holds (sockets, pipes to the JavaScript runtime, devices)
  // stays out of the companion; the error pipe is close-on-exec already.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);

  execvp(argv[0], argv);
  Fail(errorPipe, errno);
}

}  // namespace

void SetCompanionCommand(std::vector<std::string> command) {
  CompanionCommand().Set(std::move(command));
}

LaunchAction FullTrustProcessLauncher::LaunchFullTrustProcessForCurrentAppAsync() {
  const auto command = CompanionCommand().Get();
  LaunchAction action = Launch(command);
  // The application does not look at the result, so the operator hears of it here.
  if (action.Status() == AsyncStatus::Error && !command.empty()) {
    static system::FailureLines failures;
    failures.Write("companion.command " + command.front() +
                   " cannot be started: " + action.ErrorCode().message());
  }
  return action;
}

LaunchAction FullTrustProcessLauncher::Launch(const std::vector<std::string>& command) {
  if (command.empty() || command.front().empty()) {
    return {AsyncStatus::Error, std::make_error_code(std::errc::no_such_file_or_directory)};
  }
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0)
    return {AsyncStatus::Error, {errno, std::system_category()}};

  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(errorPipe[0]);
    close(errorPipe[1]);
    return {AsyncStatus::Error, {error, std::system_category()}};
  }
  if (child == 0) {
    close(errorPipe[0]);
    RunDetached(argv.data(), errorPipe[1]);
  }
  close(errorPipe[1]);
  // The first child ends right after starting the program; reaping it leaves no zombie.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeds, and carries errno when it does not.
  int error = 0;
  ssize_t got;
  while ((got = read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    return {AsyncStatus::Error, {error, std::system_category()}};
  }
  return {AsyncStatus::Completed, {}};
}

}  // namespace platform::launcher
