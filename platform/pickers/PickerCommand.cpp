#include "platform/pickers/PickerCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/system/ChildProcess.h"
#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"

namespace platform::pickers {

namespace {

using asio::posix::stream_descriptor;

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

  // Sends `signal` to the picker and everything it started.
  void Signal(int signal) {
    std::lock_guard lock(mutex_);
    if (pid_ > 0) kill(-pid_, signal);
  }

  // Waits for the picker itself to end, ends what is left of its group, then reaps the
  // picker; returns its wait status.
  int Reap() {
    siginfo_t info{};
    while (waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    Signal(SIGTERM);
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

// One run of the picker, with the exit hook that ends its group should the process end
// first. A run abandoned before its picker was reaped (the awaiting loop destroyed) kills the
// group and reaps the picker: none is left behind, and destroying the loop cannot hang on it.
class PickerRun {
 public:
  explicit PickerRun(pid_t pid)
      : child_(std::make_shared<RunningChild>(pid)),
        hook_(system::AtExit([child = child_] { child->Signal(SIGTERM); })) {}
  ~PickerRun() {
    if (!reaped_) {
      child_->Signal(SIGKILL);
      child_->Reap();
    }
    system::RemoveAtExit(hook_);
  }
  PickerRun(const PickerRun&) = delete;
  PickerRun& operator=(const PickerRun&) = delete;

  void Terminate() { child_->Signal(SIGTERM); }
  // Once the picker has exited: as RunningChild::Reap.
  int Reap() {
    reaped_ = true;
    return child_->Reap();
  }

 private:
  std::shared_ptr<RunningChild> child_;
  std::uint64_t hook_;
  bool reaped_ = false;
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
// picker itself has exited (`exited`, its pidfd, is readable) and what it printed has been
// read: a child that it left behind holding the pipe must not keep the pick open. Reads up to
// kMaxOutput + 1 bytes.
asio::awaitable<std::string> ReadOutput(stream_descriptor& output, stream_descriptor& exited) {
  using namespace asio::experimental::awaitable_operators;
  std::string text;
  while (ReadAvailable(output.native_handle(), text)) {
    // Named, not temporaries of the co_await: GCC 12 mishandles those.
    auto readable = output.async_wait(stream_descriptor::wait_read, asio::use_awaitable);
    auto ended = exited.async_wait(stream_descriptor::wait_read, asio::use_awaitable);
    auto first = std::move(readable) || std::move(ended);
    if ((co_await std::move(first)).index() == 1) {
      ReadAvailable(output.native_handle(), text);
      break;
    }
  }
  co_return text;
}

}  // namespace

asio::awaitable<std::optional<std::string>> RunPickerCommand(std::vector<std::string> command) {
  if (command.empty() || command.front().empty()) {
    throw system::InvalidOperationException("picker.command names no program");
  }
  const std::string program = command.front();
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

  const auto executor = co_await asio::this_coro::executor;
  stream_descriptor output(executor, pipeFds[0]);
  PickerRun run(pid);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) Fail(program, std::string("cannot be waited for: ") + std::strerror(errno));
  stream_descriptor exited(executor, pidfd);

  std::string text = co_await ReadOutput(output, exited);
  const bool tooLong = text.size() > kMaxOutput;
  // Closing our end makes a picker that goes on writing fail instead of blocking.
  output.close();
  if (tooLong) run.Terminate();
  co_await exited.async_wait(stream_descriptor::wait_read, asio::use_awaitable);
  const int status = run.Reap();

  if (tooLong) Fail(program, "printed more than " + std::to_string(kMaxOutput) + " bytes");
  if (WIFSIGNALED(status)) {
    Fail(program, "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")");
  }
  const int exitStatus = WEXITSTATUS(status);
  if (exitStatus == 1 && text.empty()) co_return std::nullopt;
  if (exitStatus != 0) Fail(program, "ended with exit status " + std::to_string(exitStatus));
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (text.empty()) Fail(program, "printed no path");
  co_return text;
}

}  // namespace platform::pickers
