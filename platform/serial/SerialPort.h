#pragma once
// A serial port on termios. The line settings take effect when the port opens, in raw mode
// (8-bit clean, no echo, no line editing, no flow control, DTR cleared) and exclusively. While
// it is open, a reader thread of the port's own collects the received bytes and a notification
// thread raises DataReceived once per arrival, one notification at a time. A notification that
// read a line is raised again while a whole line stays unread, so that a handler reading one
// line at a time keeps up with a device that sends several in one chunk.
//
// Of the bytes after the last line end (NewLine) the port keeps the latest MaxLineBytes: a
// device that never ends its line cannot make the buffer grow without bound.
//
// Port names: "COMn" (any letter case, n >= 1) means /dev/ttyS(n-1); any other name is a device
// path as it stands. The port keeps the name as given and maps it only when it opens.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serial/LineSettings.h"
#include "platform/serial/ReceiveBuffer.h"

namespace platform::serial {

enum class SerialData { Chars };

struct SerialDataReceivedEventArgs {
  SerialData EventType = SerialData::Chars;
};

class SerialPort {
 public:
  using DataReceivedHandler =
      std::function<void(SerialPort& sender, const SerialDataReceivedEventArgs& e)>;
  static constexpr int InfiniteTimeout = -1;
  static constexpr std::size_t MaxLineBytes = 64 * 1024;

  // Defaults: "COM1", 9600 baud, 8 data bits, parity none, one stop bit, RTS off, both
  // time-outs infinite, lines ending at "\n".
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  // Closes the port.
  ~SerialPort();

  // The device path that a port name stands for.
  static std::string DevicePath(std::string_view portName);
  // The device paths of the system's serial ports ("/dev/ttyS0", "/dev/ttyUSB0", ...), sorted.
  // Fails with IOException when the system's list cannot be read.
  static std::vector<std::string> GetPortNames();

  // Fails with ArgumentException when empty and with InvalidOperationException while open.
  std::string PortName() const;
  void PortName(std::string name);
  // Fails with ArgumentOutOfRangeException for zero or less. A positive rate that termios has
  // no speed for fails at open.
  int BaudRate() const;
  void BaudRate(int baud);
  // 5 to 8; other values fail with ArgumentOutOfRangeException.
  int DataBits() const;
  void DataBits(int bits);
  serial::Parity Parity() const;
  void Parity(serial::Parity parity);
  serial::StopBits StopBits() const;
  void StopBits(serial::StopBits stopBits);
  // A device without modem lines (a pseudo-terminal) ignores this.
  bool RtsEnable() const;
  void RtsEnable(bool enable);
  // Milliseconds, or InfiniteTimeout. ReadTimeout may be 0; WriteTimeout must be positive.
  // Other values fail with ArgumentOutOfRangeException.
  int ReadTimeout() const;
  void ReadTimeout(int milliseconds);
  int WriteTimeout() const;
  void WriteTimeout(int milliseconds);
  // The delimiter of ReadLine and the line end of the buffer's cap. Fails with
  // ArgumentException when empty.
  std::string NewLine() const;
  void NewLine(std::string newLine);

  // Fails with InvalidOperationException when already open, with IOException when the device
  // cannot be opened (missing, busy, access refused) or configured, and with
  // ArgumentOutOfRangeException for a baud rate termios cannot set. A failed open leaves the
  // port closed.
  void Open();
  // Releases the device. No further notification starts. One in progress on another thread
  // runs to its end without being waited for here, since its handler may be waiting for the
  // caller; its thread is joined at the next Open after it has ended, or at destruction.
  void Close();
  bool IsOpen() const;
  // Whether the device hung up or failed a read since the port opened: nothing more arrives,
  // even when a device of the same name is back. False while closed.
  bool HungUp() const;
  // The bytes received and not yet read. Fails with InvalidOperationException when closed.
  int BytesToRead() const;

  // Reads up to the delimiter within the read time-out, which bounds the whole call. The
  // delimiter is consumed and not returned; bytes above 0x7F become '?'. On a time-out
  // (TimeoutException) the bytes received so far stay for the next read. Fails with
  // InvalidOperationException when the port is or becomes closed.
  std::string ReadTo(std::string_view delimiter);
  std::string ReadLine();
  // Writes all bytes within the write time-out (TimeoutException), or fails with
  // InvalidOperationException when closed and IOException when the device refuses them.
  void Write(std::string_view bytes);

  // Raised on the port's notification thread. An exception that escapes a handler is written
  // as one line on stderr and the port goes on. Removing waits for a notification in progress
  // on another thread, so that the handler is not running once it returns.
  std::uint64_t AddDataReceived(DataReceivedHandler handler);
  void RemoveDataReceived(std::uint64_t token);

 private:
  struct Subscription {
    std::uint64_t token;
    DataReceivedHandler handler;
    int running = 0;
    bool removed = false;
  };

  void ReadLoop(int fd, int wake);
  void NotifyLoop(std::uint64_t generation);
  // With mutex_ held through lock; releases it while each handler runs.
  void Notify(std::unique_lock<std::mutex>& lock, std::uint64_t generation);
  // With lifecycle_ held: closes the descriptors and hands back the notification thread for
  // the caller to join once lifecycle_ is released; none while a handler runs, when it goes to
  // retired_ instead.
  std::thread Shutdown();

  std::mutex lifecycle_;  // orders Open and Close
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string portName_ = "COM1";
  LineSettings line_;
  int readTimeout_ = InfiniteTimeout;
  int writeTimeout_ = InfiniteTimeout;
  std::string newLine_ = "\n";
  bool open_ = false;
  std::uint64_t generation_ = 0;  // advances at every close
  ReceiveBuffer received_{MaxLineBytes, newLine_};
  std::uint64_t reads_ = 0;  // lines read, over the port's lifetime
  bool hungUp_ = false;
  int pendingArrivals_ = 0;
  int dispatching_ = 0;  // handlers running, on any notification thread
  std::vector<std::shared_ptr<Subscription>> subscriptions_;
  std::uint64_t lastToken_ = 0;
  int fd_ = -1;
  int wake_ = -1;
  std::thread reader_;
  std::thread notifier_;
  // Notification threads stopped while they ran a handler.
  std::vector<std::thread> retired_;

  // Held while a write uses the descriptor, so that Close cannot release it underneath.
  std::mutex ioMutex_;
};

}  // namespace platform::serial
