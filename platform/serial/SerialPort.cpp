#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/serial/Terminal.h"
#include "platform/system/Errors.h"
#include "platform/system/TimeoutException.h"

namespace platform::serial {

namespace {

using Clock = std::chrono::steady_clock;
using system::ArgumentException;
using system::ArgumentOutOfRangeException;
using system::InvalidOperationException;
using system::IOException;

// The port whose handlers this thread is running, so that a handler may remove itself.
thread_local const SerialPort* tlsDispatching = nullptr;

// Owns a descriptor during Open, so that a throw at any step closes it; release hands it over and
// leaves -1, which the destructor skips.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Shows the path only when it differs: COM3 gives 'COM3' (/dev/ttyS2), while a name that is
// already a path appears once.
std::string Describe(const std::string& name, const std::string& path) {
  return name == path ? "'" + name + "'" : "'" + name + "' (" + path + ")";
}

[[noreturn]] void ThrowClosed() {
  throw InvalidOperationException("The port is closed.");
}

std::string ToAscii(std::string bytes) {
  for (char& c : bytes) {
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  }
  return bytes;
}

// Zero is accepted for reads, where it means "only what is buffered", and refused for writes.
void CheckTimeout(const char* property, int milliseconds, bool zeroAllowed) {
  if (milliseconds == SerialPort::InfiniteTimeout) return;
  if (milliseconds > 0 || (zeroAllowed && milliseconds == 0)) return;
  throw ArgumentOutOfRangeException(property,
                                    "The time-out must be positive or InfiniteTimeout (-1), not " +
                                        std::to_string(milliseconds) + ".");
}

// Rounds up so that 0.4 ms left becomes 1 and poll doesn't spin on zero. A passed deadline gives
// 0, since poll takes a negative value as endless.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Joins a thread, or lets it go when it is the calling thread: a handler closing its own port.
void Retire(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace

SerialPort::~SerialPort() {
  Close();
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
  }
  for (std::thread& thread : retired) Retire(thread);
}

// COM names count from 1 and ttyS devices from 0, so "com10" becomes /dev/ttyS9. The 12-character
// limit leaves at most nine digits, which std::stoul can hold. Anything else, "COM0" included, is
// returned unchanged as a path.
std::string SerialPort::DevicePath(std::string_view portName) {
  const std::string_view digits = portName.size() > 3 ? portName.substr(3) : std::string_view{};
  const bool com =
      portName.size() > 3 && portName.size() <= 12 &&
      std::toupper(static_cast<unsigned char>(portName[0])) == 'C' &&
      std::toupper(static_cast<unsigned char>(portName[1])) == 'O' &&
      std::toupper(static_cast<unsigned char>(portName[2])) == 'M' &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (com) {
    const unsigned long number = std::stoul(std::string(digits));
    if (number >= 1) return "/dev/ttyS" + std::to_string(number - 1);
  }
  return std::string(portName);
}

std::vector<std::string> SerialPort::GetPortNames() {
  namespace fs = std::filesystem;
  // Every tty with a device behind it; virtual consoles and pseudo-terminals have none.
  const fs::path classDir = "/sys/class/tty";
  std::vector<std::string> names;
  std::error_code error;
  // A failed construction or increment ends the loop through the error code, which is then
  // reported below instead of returning a partial list.
  for (fs::directory_iterator it(classDir, error), end; !error && it != end; it.increment(error)) {
    // A failed check on one entry skips that entry without ending the listing.
    std::error_code ignored;
    if (fs::exists(it->path() / "device", ignored)) {
      names.push_back("/dev/" + it->path().filename().string());
    }
  }
  if (error) {
    throw IOException("Cannot list the serial ports in " + classDir.string() + ": " +
                      error.message() + ".");
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string SerialPort::PortName() const {
  std::lock_guard lock(mutex_);
  return portName_;
}

void SerialPort::PortName(std::string name) {
  if (name.empty()) throw ArgumentException("The PortName cannot be empty.", "PortName");
  std::lock_guard lock(mutex_);
  if (open_) throw InvalidOperationException("The port is already open.");
  portName_ = std::move(name);
}

int SerialPort::BaudRate() const {
  std::lock_guard lock(mutex_);
  return line_.baudRate;
}

// Only stores the value. Open copies the line settings when it configures the terminal, so a
// change made while open takes effect at the next Open; the other line settings work alike.
void SerialPort::BaudRate(int baud) {
  if (baud <= 0) throw ArgumentOutOfRangeException("BaudRate", "Positive number required.");
  std::lock_guard lock(mutex_);
  line_.baudRate = baud;
}

int SerialPort::DataBits() const {
  std::lock_guard lock(mutex_);
  return line_.dataBits;
}

void SerialPort::DataBits(int bits) {
  if (bits < 5 || bits > 8) {
    throw ArgumentOutOfRangeException("DataBits", "Argument must be between 5 and 8.");
  }
  std::lock_guard lock(mutex_);
  line_.dataBits = bits;
}

Parity SerialPort::Parity() const {
  std::lock_guard lock(mutex_);
  return line_.parity;
}

void SerialPort::Parity(serial::Parity parity) {
  std::lock_guard lock(mutex_);
  line_.parity = parity;
}

StopBits SerialPort::StopBits() const {
  std::lock_guard lock(mutex_);
  return line_.stopBits;
}

void SerialPort::StopBits(serial::StopBits stopBits) {
  std::lock_guard lock(mutex_);
  line_.stopBits = stopBits;
}

bool SerialPort::RtsEnable() const {
  std::lock_guard lock(mutex_);
  return line_.rtsEnable;
}

void SerialPort::RtsEnable(bool enable) {
  std::lock_guard lock(mutex_);
  line_.rtsEnable = enable;
}

int SerialPort::ReadTimeout() const {
  std::lock_guard lock(mutex_);
  return readTimeout_;
}

void SerialPort::ReadTimeout(int milliseconds) {
  CheckTimeout("ReadTimeout", milliseconds, true);
  std::lock_guard lock(mutex_);
  readTimeout_ = milliseconds;
}

int SerialPort::WriteTimeout() const {
  std::lock_guard lock(mutex_);
  return writeTimeout_;
}

void SerialPort::WriteTimeout(int milliseconds) {
  CheckTimeout("WriteTimeout", milliseconds, false);
  std::lock_guard lock(mutex_);
  writeTimeout_ = milliseconds;
}

std::string SerialPort::NewLine() const {
  std::lock_guard lock(mutex_);
  return newLine_;
}

void SerialPort::NewLine(std::string newLine) {
  if (newLine.empty()) throw ArgumentException("The NewLine cannot be empty.", "NewLine");
  std::lock_guard lock(mutex_);
  newLine_ = std::move(newLine);
  received_.NewLine(newLine_);
}

void SerialPort::Open() {
  std::lock_guard life(lifecycle_);
  std::string name;
  LineSettings line;
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    if (open_) throw InvalidOperationException("The port is already open.");
    name = portName_;
    line = line_;
    // With no handler running, the stopped notification threads are ending or have ended.
    if (dispatching_ == 0) ended.swap(retired_);
  }
  for (std::thread& thread : ended) thread.join();
  const std::string path = DevicePath(name);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    throw IOException("Cannot open the port " + Describe(name, path) + ": " + std::strerror(errno) +
                      ".");
  }
  // TIOCEXCL keeps other programs out; the lock also keeps out a second opener running as
  // root, whom TIOCEXCL lets through.
  if (::ioctl(fd.get(), TIOCEXCL) != 0) {
    throw IOException("The port " + Describe(name, path) +
                      " is not a terminal: " + std::strerror(errno) + ".");
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    throw IOException("The port " + Describe(name, path) + " is in use.");
  }
  ConfigureTerminal(fd.get(), line);
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) {
    throw IOException(std::string("Cannot open the port: ") + std::strerror(errno) + ".");
  }

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    fd_ = fd.release();
    wake_ = wake.release();
    open_ = true;
    received_.Clear();
    hungUp_ = false;
    pendingArrivals_ = 0;
    generation = generation_;
  }
  // The notifier first: until the reader runs, it has nothing to raise.
  try {
    notifier_ = std::thread(&SerialPort::NotifyLoop, this, generation);
    reader_ = std::thread(&SerialPort::ReadLoop, this, fd_, wake_);
  } catch (...) {
    std::thread notifier = Shutdown();
    Retire(notifier);
    throw;
  }
}

void SerialPort::Close() {
  std::unique_lock life(lifecycle_);
  std::thread notifier = Shutdown();
  // Released before the join, because a handler on the notifier may itself call Close or Open and
  // would otherwise wait for this lock forever.
  life.unlock();
  Retire(notifier);
}

std::thread SerialPort::Shutdown() {
  std::thread reader, notifier;
  int fd = -1, wake = -1;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return {};
    open_ = false;
    ++generation_;
    changed_.notify_all();
    reader = std::move(reader_);
    notifier = std::move(notifier_);
    if (dispatching_ > 0) retired_.push_back(std::move(notifier));
    fd = std::exchange(fd_, -1);
    wake = std::exchange(wake_, -1);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  if (reader.joinable()) reader.join();
  std::lock_guard io(ioMutex_);
  ::close(fd);
  ::close(wake);
  return notifier;
}

bool SerialPort::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool SerialPort::HungUp() const {
  std::lock_guard lock(mutex_);
  return open_ && hungUp_;
}

int SerialPort::BytesToRead() const {
  std::lock_guard lock(mutex_);
  if (!open_) ThrowClosed();
  return static_cast<int>(received_.Size());
}

std::string SerialPort::ReadTo(std::string_view delimiter) {
  if (delimiter.empty()) throw ArgumentException("The value cannot be empty.", "value");
  std::unique_lock lock(mutex_);
  if (!open_) ThrowClosed();
  const std::uint64_t generation = generation_;
  const int timeout = readTimeout_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (std::optional<std::string> line = received_.TakeTo(delimiter)) {
      ++reads_;
      return ToAscii(std::move(*line));
    }
    if (generation_ != generation) ThrowClosed();
    if (timeout == InfiniteTimeout) {
      changed_.wait(lock);
    } else if (Clock::now() >= deadline) {
      throw system::TimeoutException();
    } else {
      changed_.wait_until(lock, deadline);
    }
  }
}

std::string SerialPort::ReadLine() {
  // NewLine returns a copy and drops mutex_ before ReadTo locks it; the temporary lives until
  // ReadTo returns.
  return ReadTo(NewLine());
}

void SerialPort::Write(std::string_view bytes) {
  // Held for the whole call, so writes from two threads don't interleave and Shutdown can't close
  // the descriptor in use.
  std::lock_guard io(ioMutex_);
  int fd = -1, wake = -1, timeout = 0;
  {
    std::lock_guard lock(mutex_);
    if (!open_) ThrowClosed();
    fd = fd_;
    wake = wake_;
    timeout = writeTimeout_;
  }
  // One deadline covers all the bytes, not each partial write.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  while (!bytes.empty()) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout == InfiniteTimeout ? -1 : RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw IOException(std::string("Cannot write: ") + std::strerror(errno) + ".");
    // Tested before the time-out, so a close is reported as a closed port.
    if (fds[1].revents != 0) ThrowClosed();
    if (ready == 0) throw system::TimeoutException("The write timed out.");
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // The device may accept nothing despite poll's answer; go back and wait within the same
    // deadline.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) throw IOException(std::string("Cannot write: ") + std::strerror(errno) + ".");
    // The device may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::uint64_t SerialPort::AddDataReceived(DataReceivedHandler handler) {
  std::lock_guard lock(mutex_);
  auto subscription = std::make_shared<Subscription>();
  subscription->token = ++lastToken_;
  subscription->handler = std::move(handler);
  subscriptions_.push_back(subscription);
  return subscription->token;
}

// When called outside this port's handlers, returns only after running calls of the handler have
// ended, so the caller may then free what it uses. An unknown token is ignored.
void SerialPort::RemoveDataReceived(std::uint64_t token) {
  std::unique_lock lock(mutex_);
  const auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                               [&](const auto& s) { return s->token == token; });
  if (it == subscriptions_.end()) return;
  const std::shared_ptr<Subscription> subscription = *it;
  subscriptions_.erase(it);
  // The notifier may hold a snapshot that still lists this subscription; the flag makes it skip
  // the entry.
  subscription->removed = true;
  // On the notifier thread the wait below could be for the very call that is executing, and would
  // never end.
  if (tlsDispatching == this) return;
  changed_.wait(lock, [&] { return subscription->running == 0; });
}

void SerialPort::ReadLoop(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  char chunk[4096];
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      std::lock_guard lock(mutex_);
      received_.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
      ++pendingArrivals_;
      changed_.notify_all();
      continue;
    }
    const bool failed = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && !failed) continue;
    // The device hung up or failed: nothing more arrives, so wait only for the close.
    fds[0].fd = -1;
    std::lock_guard lock(mutex_);
    hungUp_ = true;
  }
}

void SerialPort::NotifyLoop(std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  bool lineLeft = false;  // the last notification read a line, and a whole one is still in
  for (;;) {
    // One at a time also across a close: a handler of the last opening may still be running.
    changed_.wait(lock, [&] {
      return generation_ != generation || ((pendingArrivals_ > 0 || lineLeft) && dispatching_ == 0);
    });
    if (generation_ != generation) return;
    if (pendingArrivals_ > 0) --pendingArrivals_;
    const std::uint64_t readsBefore = reads_;
    Notify(lock, generation);
    lineLeft = reads_ != readsBefore && received_.HasLine();
  }
}

void SerialPort::Notify(std::unique_lock<std::mutex>& lock, std::uint64_t generation) {
  const SerialDataReceivedEventArgs args;
  const auto subscriptions = subscriptions_;
  for (const auto& subscription : subscriptions) {
    // A handler may have closed the port or removed a later handler.
    if (subscription->removed || generation_ != generation) continue;
    ++subscription->running;
    ++dispatching_;
    lock.unlock();
    tlsDispatching = this;
    try {
      subscription->handler(*this, args);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "serial port: a data-arrived handler failed: %s\n", failure.what());
    } catch (...) {
      std::fprintf(stderr, "serial port: a data-arrived handler failed\n");
    }
    tlsDispatching = nullptr;
    lock.lock();
    --subscription->running;
    --dispatching_;
    changed_.notify_all();
  }
}

}  // namespace platform::serial
