#include "platform/react/NodeRuntime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/buffers_iterator.hpp>
#include <asio/read_until.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/system/ChildProcess.h"
#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"

namespace platform::react {

namespace {

// A message longer than this ends the runtime: the stream cannot be resynchronised.
constexpr std::size_t kMaxLine = 256 * 1024 * 1024;
constexpr int kFromHostDescriptor = 3;
constexpr int kToHostDescriptor = 4;

std::string SystemError(int error) {
  return std::strerror(error);
}

// Moves a descriptor above the ones the child gets (0-4), so that dup2 onto 3 and 4 never
// meets a descriptor of our own.
int Lifted(int fd) {
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  const int error = errno;
  close(fd);
  if (lifted < 0)
    throw platform::system::IOException("cannot set up the pipes: " + SystemError(error));
  return lifted;
}

std::pair<int, int> MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw platform::system::IOException("cannot set up the pipes: " + SystemError(errno));
  }
  return {Lifted(fds[0]), Lifted(fds[1])};
}

std::string EndText(int status) {
  if (WIFEXITED(status)) {
    return "the JavaScript runtime ended (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "the JavaScript runtime was ended by signal " + std::to_string(signal) + " (" +
           strsignal(signal) + ")";
  }
  return "the JavaScript runtime ended";
}

}  // namespace

// The child as the exit hook sees it: the hook may outlive the runtime object.
struct NodeRuntime::Child {
  std::atomic<pid_t> pid{0};
  std::atomic<bool> ending{false};

  // Ends the child's whole process group and reaps the child. Any thread, more than once.
  void End() {
    ending = true;
    const pid_t process = pid.load();
    if (process <= 0) return;
    kill(-process, SIGKILL);
    if (waitpid(process, nullptr, 0) == process) pid = 0;
  }
};

NodeRuntime::NodeRuntime() : child_(std::make_shared<Child>()), received_(kMaxLine) {}

NodeRuntime::~NodeRuntime() {
  Stop();
}

void NodeRuntime::Start(asio::io_context& jsThread, Sink& sink, const StartInfo& info) {
  sink_ = &sink;
  struct stat bundle {};
  if (stat(info.bundlePath.c_str(), &bundle) != 0 || !S_ISREG(bundle.st_mode)) {
    throw platform::system::IOException("the JavaScript bundle " + info.bundlePath +
                                        " does not exist");
  }
  if (access(info.bundlePath.c_str(), R_OK) != 0) {
    throw platform::system::IOException("cannot read the JavaScript bundle " + info.bundlePath +
                                        ": " + SystemError(errno));
  }
  fromChild_.emplace(jsThread, Spawn(info));
  {
    std::lock_guard lock(queueMutex_);
    connected_ = true;
  }
  writer_ = std::thread([this] { WriteLoop(); });
  ReadNext();
}

int NodeRuntime::Spawn(const StartInfo& info) {
  const auto [toChildRead, toChildWrite] = MakePipe();
  const auto [fromChildRead, fromChildWrite] = MakePipe();

  // Its own session, so that writing to the host's terminal never stops it; ignoring SIGTTOU
  // would not do, as Node.js sets every signal back to its default when it starts.
  const platform::system::SpawnOptions options{
      .descriptors = {{toChildRead, kFromHostDescriptor}, {fromChildWrite, kToHostDescriptor}},
      .ownSession = true};
  pid_t pid = 0;
  const int result = platform::system::SpawnProcess(
      {info.runtimePath, "--eval", PreludeSource(), "--", info.bundlePath}, options, pid);
  close(toChildRead);
  close(fromChildWrite);
  if (result != 0) {
    close(toChildWrite);
    close(fromChildRead);
    if (result == ENOENT) {
      throw platform::system::IOException("the JavaScript runtime \"" + info.runtimePath +
                                          "\" was not found");
    }
    throw platform::system::IOException("cannot run the JavaScript runtime \"" + info.runtimePath +
                                        "\": " + SystemError(result));
  }
  child_->pid = pid;
  fcntl(toChildWrite, F_SETFL, fcntl(toChildWrite, F_GETFL) | O_NONBLOCK);
  toChild_ = toChildWrite;
  // Dropped with the child, wherever the process ends.
  exitHook_ = platform::system::AtExit([child = child_] { child->End(); });
  return fromChildRead;
}

void NodeRuntime::ReadNext() {
  asio::async_read_until(
      *fromChild_, received_, '\n', [this](std::error_code error, std::size_t size) {
        if (error) return Ended(error == asio::error::not_found);
        const auto data = received_.data();
        std::string line(asio::buffers_begin(data),
                         asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(size - 1));
        received_.consume(size);
        sink_->OnLine(line);
        ReadNext();
      });
}

void NodeRuntime::Ended(bool overlong) {
  if (child_->ending) return;
  const pid_t pid = child_->pid.load();
  int status = 0;
  bool reaped = false;
  // The child closed its side; give it a moment to finish exiting before ending it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!overlong && !child_->ending && std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      reaped = true;
      break;
    }
    if (done < 0) break;
    usleep(10'000);
  }
  if (child_->ending) return;
  if (reaped) {
    child_->pid = 0;
    kill(-pid, SIGKILL);  // what the child left behind in its group
  } else {
    kill(-pid, SIGKILL);
    reaped = waitpid(pid, &status, 0) == pid;
    if (reaped) child_->pid = 0;
  }
  if (overlong) return sink_->OnEnded("the JavaScript runtime sent a message longer than 256 MiB");
  if (!reaped) return sink_->OnEnded("the JavaScript runtime closed its connection to the host");
  sink_->OnEnded(EndText(status));
}

namespace {

// Writes what the pipe takes now. The descriptor is non-blocking; a child that is gone makes
// the write fail with EPIPE instead of ending the host with SIGPIPE. -1 with errno on failure.
ssize_t WriteSome(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);  // the SIGPIPE this write raised
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

void NodeRuntime::Send(std::string line) {
  line += '\n';
  std::lock_guard lock(queueMutex_);
  if (stopping_ || broken_) return;
  // Nothing ahead of it: written at once, on the caller's thread; what the pipe does not
  // take now goes to the writer thread, so no caller waits on the child.
  std::size_t written = 0;
  if (connected_ && queue_.empty() && !writing_) {
    const auto n = WriteSome(toChild_, line.data(), line.size());
    if (n < 0 && errno != EAGAIN) {
      broken_ = true;  // the reading side reports the child's end
      return;
    }
    written = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (written == line.size()) return;
  }
  queue_.push_back(line.substr(written));
  queueChanged_.notify_one();
}

void NodeRuntime::WriteLoop() {
  for (;;) {
    std::string batch;
    {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait(lock, [this] { return stopping_ || (connected_ && !queue_.empty()); });
      if (stopping_) return;
      for (auto& line : queue_) batch += line;
      queue_.clear();
      writing_ = true;
    }
    std::size_t written = 0;
    bool broken = false;
    while (!broken && written < batch.size()) {
      const auto n = WriteSome(toChild_, batch.data() + written, batch.size() - written);
      if (n >= 0) {
        written += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN) {
        pollfd writable{toChild_, POLLOUT, 0};
        poll(&writable, 1, 100);
        std::lock_guard lock(queueMutex_);
        if (stopping_) return;
      } else {
        broken = true;
      }
    }
    std::lock_guard lock(queueMutex_);
    writing_ = false;
    broken_ = broken_ || broken;
    if (broken_) queue_.clear();
  }
}

void NodeRuntime::Stop() {
  child_->ending = true;
  const pid_t pid = child_->pid.load();
  if (pid > 0) kill(-pid, SIGKILL);
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueChanged_.notify_one();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard lock(queueMutex_);
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }
  child_->End();
  fromChild_.reset();
  if (exitHook_) platform::system::RemoveAtExit(exitHook_);
  exitHook_ = 0;
}

}  // namespace platform::react
