#include "platform/react/NodeRuntime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A message longer than this (its header and frames) ends the runtime: the stream cannot be
// resynchronised.
constexpr std::size_t kMaxMessage = 256 * 1024 * 1024;
// Room for headers; a frame is read into its own text.
constexpr std::size_t kReceiveBuffer = 64 * 1024;
// Pipes this large take a long frame in few steps.
constexpr int kPipeSize = 1024 * 1024;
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

// A frame this long asks for huge pages: taking its memory then costs a few faults instead of
// one for every 4 KiB, which is most of what receiving a long text costs.
constexpr std::size_t kHugeFrame = 8 * 1024 * 1024;

void AdviseHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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

NodeRuntime::NodeRuntime() : child_(std::make_shared<Child>()), received_(kReceiveBuffer) {}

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
  ReadMore();
}

int NodeRuntime::Spawn(const StartInfo& info) {
  const auto [toChildRead, toChildWrite] = MakePipe();
  const auto [fromChildRead, fromChildWrite] = MakePipe();
  // Only a speed-up: the default size works too.
  fcntl(toChildWrite, F_SETPIPE_SZ, kPipeSize);
  fcntl(fromChildRead, F_SETPIPE_SZ, kPipeSize);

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

void NodeRuntime::ReadMore() {
  const auto resume = [this](std::error_code error, std::size_t size) {
    if (error) return Ended(false);
    if (incoming_ && receivedBegin_ == receivedEnd_) {
      incoming_->Filled(size);
    } else {
      receivedEnd_ += size;
    }
    if (Consume()) ReadMore();
  };
  if (incoming_ && receivedBegin_ == receivedEnd_) {
    // A frame goes straight into its text.
    const auto room = incoming_->Room(static_cast<std::size_t>(kPipeSize));
    fromChild_->async_read_some(asio::buffer(room.data(), room.size()), resume);
    return;
  }
  if (receivedBegin_ == receivedEnd_ && received_.size() > kReceiveBuffer) {
    received_ = std::vector<char>(kReceiveBuffer);  // what an overlong header took
    receivedBegin_ = receivedEnd_ = 0;
  } else if (receivedBegin_ > 0) {
    std::memmove(received_.data(), received_.data() + receivedBegin_,
                 receivedEnd_ - receivedBegin_);
    receivedEnd_ -= receivedBegin_;
    receivedBegin_ = 0;
  }
  if (receivedEnd_ == received_.size()) received_.resize(received_.size() * 2);
  fromChild_->async_read_some(
      asio::buffer(received_.data() + receivedEnd_, received_.size() - receivedEnd_), resume);
}

bool NodeRuntime::Consume() {
  for (;;) {
    if (incoming_) {
      if (!FillFrames()) return true;
      auto done = std::move(*incoming_);
      incoming_.reset();
      Deliver(std::move(done.header), done.line, std::move(done.frames), done.ascii);
      continue;
    }
    const char* begin = received_.data() + receivedBegin_;
    const std::size_t available = receivedEnd_ - receivedBegin_;
    const auto* end = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (!end) {
      if (available <= kMaxMessage) return true;
      Ended(true);
      return false;
    }
    const std::string_view line(begin, static_cast<std::size_t>(end - begin));
    receivedBegin_ += line.size() + 1;
    auto header = ReadHeader(line);
    std::size_t total = line.size();
    for (const auto& frame : header.frames) total += std::min(frame.second, kMaxMessage);
    if (total > kMaxMessage) {
      Ended(true);
      return false;
    }
    if (header.frames.empty()) {
      Deliver(std::move(header), line, {}, true);
    } else {
      incoming_.emplace(Incoming{std::move(header), std::string(line), {}, 0});
    }
  }
}

bool NodeRuntime::Incoming::Done() {
  while (frames.empty() || filled == header.frames[frames.size() - 1].second) {
    if (frames.size() == header.frames.size()) return true;
    const std::size_t size = header.frames[frames.size()].second;
    auto& frame = frames.emplace_back();
    frame.reserve(size);
    if (size >= kHugeFrame) AdviseHugePages(frame.data(), size);
    filled = 0;
  }
  return false;
}

std::span<char> NodeRuntime::Incoming::Room(std::size_t limit) {
  auto& frame = frames.back();
  const std::size_t count = std::min(limit, header.frames[frames.size() - 1].second - filled);
  frame.resize(filled + count);
  return {frame.data() + filled, count};
}

void NodeRuntime::Incoming::Filled(std::size_t count) {
  ascii = ascii && IsAscii({frames.back().data() + filled, count});
  filled += count;
}

bool NodeRuntime::FillFrames() {
  auto& incoming = *incoming_;
  while (!incoming.Done()) {
    const std::size_t available = receivedEnd_ - receivedBegin_;
    if (available == 0) return false;
    const auto room = incoming.Room(available);
    std::memcpy(room.data(), received_.data() + receivedBegin_, room.size());
    incoming.Filled(room.size());
    receivedBegin_ += room.size();
  }
  return true;
}

void NodeRuntime::Deliver(MessageHeader header, std::string_view line,
                          std::vector<std::string> frames, bool ascii) {
  if (!header.malformed && PlaceFrames(header, std::move(frames), ascii)) {
    return sink_->OnMessage(std::move(header.message), line);
  }
  sink_->OnMalformed(line, *header.malformed);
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

bool NodeRuntime::Outgoing::WriteTo(int fd) {
  while (!pieces.empty()) {
    iovec vector[64];
    int count = 0;
    for (auto piece = pieces.begin(); piece != pieces.end() && count < 64; ++piece, ++count) {
      const std::size_t skip = count == 0 ? frontWritten : 0;
      vector[count] = {piece->data() + skip, piece->size() - skip};
    }
    ssize_t written;
    do {
      written = writev(fd, vector, count);
    } while (written < 0 && errno == EINTR);
    if (written < 0) return false;
    auto left = static_cast<std::size_t>(written);
    while (!pieces.empty() && left >= pieces.front().size() - frontWritten) {
      left -= pieces.front().size() - frontWritten;
      pieces.pop_front();
      frontWritten = 0;
    }
    frontWritten += left;
  }
  return true;
}

void NodeRuntime::Send(nlohmann::ordered_json message) {
  auto encoded = EncodeMessage(std::move(message));
  std::lock_guard lock(queueMutex_);
  if (stopping_ || broken_) return;
  const bool idle = connected_ && queue_.pieces.empty() && !writing_;
  queue_.pieces.push_back(std::move(encoded.header));
  for (auto& frame : encoded.frames) queue_.pieces.push_back(std::move(frame));
  // Nothing ahead of it: written at once, on the caller's thread; what the pipe does not
  // take now goes to the writer thread, so no caller waits on the child.
  if (idle && !queue_.WriteTo(toChild_) && errno != EAGAIN) {
    broken_ = true;  // the reading side reports the child's end
    queue_ = {};
    return;
  }
  if (!queue_.pieces.empty()) queueChanged_.notify_one();
}

void NodeRuntime::WriteLoop() {
  for (;;) {
    Outgoing batch;
    {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait(lock,
                         [this] { return stopping_ || (connected_ && !queue_.pieces.empty()); });
      if (stopping_) return;
      batch = std::exchange(queue_, {});
      writing_ = true;
    }
    bool broken = false;
    while (!broken && !batch.WriteTo(toChild_)) {
      if (errno != EAGAIN) {
        broken = true;
        break;
      }
      pollfd writable{toChild_, POLLOUT, 0};
      poll(&writable, 1, 100);
      std::lock_guard lock(queueMutex_);
      if (stopping_) return;
    }
    std::lock_guard lock(queueMutex_);
    writing_ = false;
    broken_ = broken_ || broken;
    if (broken_) queue_ = {};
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
