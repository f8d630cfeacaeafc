#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "platform/serial/Terminal.h"
#include "platform/system/Errors.h"
#include "platform/system/TimeoutException.h"
#include "tests/platform/serial/PseudoTerminal.h"

namespace platform::serial {
namespace {

using namespace std::chrono_literals;
using testing::PseudoTerminal;

// A wait ends as soon as its condition holds, so this limit costs time only when a test is about
// to fail.
constexpr auto kBound = 5s;

// Lines the port's handler read, and on which thread.
struct Arrivals {
  // Guards lines and thread, which the handler's thread writes while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::thread::id thread;

  void Add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    thread = std::this_thread::get_id();
    changed.notify_all();
  }
  // The count is a total since construction, not the number of new lines: after waiting for 1, the
  // test waits for 2. Lines that arrived before the call count too. Returns false when kBound runs
  // out.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return lines.size() >= count; });
  }
};

class SerialPortTest : public ::testing::Test {
 protected:
  // The port is named but left closed, so a test can still change its settings before Open. The
  // 5000 ms limit ends a ReadLine whose bytes never come, which would otherwise hang the test.
  SerialPortTest() {
    port.PortName(pty.Path());
    port.ReadTimeout(5000);
  }
  // Declared before the port so that it is destroyed after it: the device outlives the port that
  // uses it.
  PseudoTerminal pty;
  SerialPort port;
};

TEST(SerialPortSettingsTest, RefusesValuesOutOfRange) {
  SerialPort port;
  for (int baud : {0, -9600}) {
    try {
      port.BaudRate(baud);
      ADD_FAILURE() << "accepted baud rate " << baud;
    } catch (const system::ArgumentOutOfRangeException& error) {
      EXPECT_EQ(error.ParamName(), "BaudRate");
      EXPECT_EQ(error.HResult(), system::hresult::kArgumentOutOfRange);
    }
  }
  // A refused value leaves the setting untouched; 9600 was never set here, so it is also the
  // default.
  EXPECT_EQ(port.BaudRate(), 9600);
  EXPECT_THROW(port.DataBits(9), system::ArgumentOutOfRangeException);
  EXPECT_THROW(port.ReadTimeout(-2), system::ArgumentOutOfRangeException);
  EXPECT_THROW(port.WriteTimeout(0), system::ArgumentOutOfRangeException);
  EXPECT_THROW(port.PortName(""), system::ArgumentException);
  EXPECT_EQ(port.PortName(), "COM1");
}

TEST(SerialPortSettingsTest, ComNamesMapToTheSerialDevices) {
  struct Case {
    const char* name;
    const char* path;
  };
  // The number after COM is one higher than the device's, and case is ignored: "com3" gives
  // /dev/ttyS2. Names that do not fit the pattern, such as "COM0", "COM" or "COM1a", come back
  // unchanged, as device paths do.
  for (const Case& c : {Case{"COM1", "/dev/ttyS0"}, Case{"com3", "/dev/ttyS2"},
                        Case{"Com10", "/dev/ttyS9"}, Case{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                        Case{"COM0", "COM0"}, Case{"COM", "COM"}, Case{"COM1a", "COM1a"}}) {
    EXPECT_EQ(SerialPort::DevicePath(c.name), c.path) << c.name;
  }
}

TEST(TerminalTest, RawModeCarriesTheLineSettings) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
  };
  for (const Case& c : {
           Case{{9600, 8, Parity::None, StopBits::One, false}, B9600, CS8, 0},
           Case{{19200, 7, Parity::Even, StopBits::Two, false}, B19200, CS7, PARENB},
           Case{{115200, 5, Parity::Odd, StopBits::One, false}, B115200, CS5, PARENB | PARODD},
           Case{
               {1200, 6, Parity::Mark, StopBits::One, false}, B1200, CS6, PARENB | PARODD | CMSPAR},
           Case{{4000000, 8, Parity::Space, StopBits::One, false}, B4000000, CS8, PARENB | CMSPAR},
       }) {
    SCOPED_TRACE(c.settings.baudRate);
    // Starts with the flags set that raw mode has to clear, so a zero afterwards proves the
    // clearing. PARENB, PARODD and CSTOPB are set as well, so a case without parity or with one
    // stop bit must remove them.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | ISTRIP;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = CRTSCTS | CS8 | PARENB | PARODD | CSTOPB;
    const termios t = RawMode(cooked, c.settings);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.settings.stopBits == StopBits::Two);
    // CRTSCTS was set above and must go, while CLOCAL and CREAD were not and must be added.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  }
  EXPECT_THROW(RawMode(termios{}, LineSettings{12345}), system::ArgumentOutOfRangeException);
}

// A pseudo-terminal keeps only part of the line settings (it forces 8 data bits, no parity).
TEST_F(SerialPortTest, OpensTheDeviceInRawMode) {
  port.BaudRate(19200);
  port.StopBits(StopBits::Two);
  port.RtsEnable(true);  // a pseudo-terminal has no modem lines; the open goes on
  port.Open();
  // The settings belong to the terminal and not to a descriptor, so the test's own descriptor
  // shows what the port has set.
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.Terminal(), &t), 0);
  EXPECT_EQ(::cfgetispeed(&t), speed_t{B19200});
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CRTSCTS), tcflag_t{CLOCAL});
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  // Each control byte would betray a flag left on: ICRNL would turn \r into a line end, ISIG would
  // take \x03 as an interrupt, and IXON would swallow \x11.
  pty.Send("a\r\x03\x11\n");  // no translation, no signal, no flow control
  EXPECT_EQ(port.ReadLine(), "a\r\x03\x11");
  EXPECT_EQ(pty.Receive(1, 50ms), "");  // no echo
}

TEST_F(SerialPortTest, OpenFailsForAMissingBusyOrUnsupportedPortAndLeavesItClosed) {
  SerialPort missing;
  missing.PortName("/dev/no-such-serial-port");
  EXPECT_THROW(missing.Open(), system::IOException);
  EXPECT_FALSE(missing.IsOpen());
  missing.PortName("/dev/null");  // not a terminal
  EXPECT_THROW(missing.Open(), system::IOException);
  EXPECT_FALSE(missing.IsOpen());

  // The setter accepts any positive rate; 12345 is refused only at Open, when it has to become a
  // terminal speed.
  port.BaudRate(12345);
  EXPECT_THROW(port.Open(), system::ArgumentOutOfRangeException);
  EXPECT_FALSE(port.IsOpen());

  port.BaudRate(9600);
  port.Open();
  // Opening twice and renaming while open are both refused, and neither closes the port.
  EXPECT_THROW(port.Open(), system::InvalidOperationException);
  EXPECT_THROW(port.PortName("COM2"), system::InvalidOperationException);
  SerialPort second;
  second.PortName(pty.Path());
  EXPECT_THROW(second.Open(), system::IOException);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(port.IsOpen());

  port.Close();
  second.Open();  // released by the close
  EXPECT_TRUE(second.IsOpen());
}

TEST_F(SerialPortTest, ReadLineEndsAtLineFeedAndDecodesAscii) {
  port.Open();
  pty.Send("abc\r\n");
  EXPECT_EQ(port.ReadLine(), "abc\r");
  pty.Send("a\xC3\xA9z\n");
  // The two bytes C3 A9 are decoded one by one, and each is outside ASCII, so they give two
  // question marks.
  EXPECT_EQ(port.ReadLine(), "a??z");
  pty.Send("x");
  pty.Send("y\nrest\n");
  // One line may come in several sends, and what follows its end in the same send is kept for the
  // next ReadLine.
  EXPECT_EQ(port.ReadLine(), "xy");
  EXPECT_EQ(port.ReadLine(), "rest");
  port.NewLine("\r");
  pty.Send("one\rtwo");
  EXPECT_EQ(port.ReadLine(), "one");
}

TEST_F(SerialPortTest, ReadTimeOutBoundsTheWholeLineAndKeepsWhatArrived) {
  port.ReadTimeout(100);
  port.Open();
  EXPECT_THROW(port.ReadLine(), system::TimeoutException);

  // Bytes keep coming, each well within the time-out of the one before, but no line ends.
  std::thread device([&] {
    // Twenty bytes 20 ms apart take about 400 ms, so the 100 ms limit runs out while bytes are
    // still coming.
    for (int i = 0; i < 20; ++i) {
      pty.Send("a");
      std::this_thread::sleep_for(20ms);
    }
  });
  try {
    port.ReadLine();
    ADD_FAILURE() << "a line without its end was read";
  } catch (const system::TimeoutException& error) {
    EXPECT_EQ(error.HResult(), system::hresult::kTimeout);
  }
  // Joined before the line feed is sent, so the feed comes after all twenty bytes.
  device.join();
  pty.Send("\n");
  port.ReadTimeout(5000);
  EXPECT_EQ(port.ReadLine(), std::string(20, 'a'));
}

TEST_F(SerialPortTest, RaisesDataReceivedOnAThreadOfItsOwn) {
  Arrivals arrivals;
  port.AddDataReceived([&](SerialPort& sender, const SerialDataReceivedEventArgs& e) {
    EXPECT_EQ(&sender, &port);
    EXPECT_EQ(e.EventType, SerialData::Chars);
    arrivals.Add(sender.ReadLine());
  });
  port.Open();
  pty.Send("first\n");
  ASSERT_TRUE(arrivals.WaitFor(1));
  pty.Send("second\n");
  ASSERT_TRUE(arrivals.WaitFor(2));
  EXPECT_EQ(arrivals.lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_NE(arrivals.thread, std::this_thread::get_id());
}

TEST_F(SerialPortTest, AHandlerThatClosesThePortEndsTheNotificationsUntilItReopens) {
  Arrivals arrivals;
  const auto token = port.AddDataReceived([&](SerialPort& sender, const auto&) {
    std::string line = sender.ReadLine();
    // Closes before reporting the line, so the port is already closed when the test wakes. Close
    // runs on the handler's own thread here, so it must return while the handler is still running.
    sender.Close();
    arrivals.Add(std::move(line));
  });
  port.Open();
  pty.Send("one\n");
  ASSERT_TRUE(arrivals.WaitFor(1));
  EXPECT_FALSE(port.IsOpen());

  // Without this the first handler would close the reopened port again. Arrivals is shared by both
  // handlers, hence the wait for 2.
  port.RemoveDataReceived(token);
  port.AddDataReceived([&](SerialPort& sender, const auto&) { arrivals.Add(sender.ReadLine()); });
  port.Open();
  pty.Send("two\n");
  ASSERT_TRUE(arrivals.WaitFor(2));
  EXPECT_EQ(arrivals.lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(SerialPortTest, ANotificationIsRaisedAgainWhileAWholeLineIsLeft) {
  Arrivals arrivals;
  port.AddDataReceived([&](SerialPort& sender, const auto&) { arrivals.Add(sender.ReadLine()); });
  port.Open();
  pty.Send("one\ntwo\nthree\npart");
  ASSERT_TRUE(arrivals.WaitFor(3));
  pty.Send("ial\n");
  ASSERT_TRUE(arrivals.WaitFor(4));
  EXPECT_EQ(arrivals.lines, (std::vector<std::string>{"one", "two", "three", "partial"}));
}

TEST_F(SerialPortTest, AHandlerThatReadsNothingIsNotifiedOncePerArrival) {
  std::mutex mutex;
  std::condition_variable changed;
  int notifications = 0;
  port.AddDataReceived([&](SerialPort&, const auto&) {
    std::lock_guard lock(mutex);
    ++notifications;
    changed.notify_all();
  });
  port.Open();
  const auto waitFor = [&](int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return notifications >= count; });
  };
  pty.Send("a\nb\n");
  ASSERT_TRUE(waitFor(1));
  pty.Send("c\n");
  ASSERT_TRUE(waitFor(2));
  std::lock_guard lock(mutex);
  EXPECT_EQ(notifications, 2);
}

// The handler waits for the close; a close that waited for the handler would wait for ever.
TEST_F(SerialPortTest, CloseDoesNotWaitForAHandlerRunningOnAnotherThread) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, closed = false, endedBeforeClose = false;
  Arrivals arrivals;
  port.AddDataReceived([&](SerialPort& sender, const auto&) {
    std::string line = sender.ReadLine();
    if (line == "wait") {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      endedBeforeClose = !changed.wait_for(lock, kBound, [&] { return closed; });
    }
    arrivals.Add(std::move(line));
  });
  port.Open();
  pty.Send("wait\n");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return entered; }));
  }
  port.Close();
  {
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
  }
  ASSERT_TRUE(arrivals.WaitFor(1));
  EXPECT_FALSE(endedBeforeClose);

  port.Open();
  pty.Send("again\n");
  ASSERT_TRUE(arrivals.WaitFor(2));
  EXPECT_EQ(arrivals.lines, (std::vector<std::string>{"wait", "again"}));
}

TEST_F(SerialPortTest, NotesThatTheDeviceHungUp) {
  port.Open();
  EXPECT_FALSE(port.HungUp());
  pty.Unplug();
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!port.HungUp() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(port.HungUp());
  port.Close();
  EXPECT_FALSE(port.HungUp());
}

TEST_F(SerialPortTest, CloseEndsAWaitingRead) {
  // With no time limit, only Close can end the read.
  port.ReadTimeout(SerialPort::InfiniteTimeout);
  port.Open();
  // Whether the reader gets to ReadLine before or after Close, the same exception is due, as the
  // last line shows for a closed port.
  std::thread reader([&] { EXPECT_THROW(port.ReadLine(), system::InvalidOperationException); });
  port.Close();
  reader.join();
  EXPECT_THROW(port.ReadLine(), system::InvalidOperationException);
}

TEST_F(SerialPortTest, WriteSendsTheBytesAndTimesOutWhenTheDeviceStopsReading) {
  port.WriteTimeout(100);
  port.Open();
  port.Write("hello");
  EXPECT_EQ(pty.Receive(5, kBound), "hello");
  // A mebibyte is more than the terminal buffers, and nobody reads the device side, so the write
  // cannot finish within 100 ms.
  EXPECT_THROW(port.Write(std::string(1 << 20, 'x')), system::TimeoutException);
  port.Close();
  EXPECT_THROW(port.Write("late"), system::InvalidOperationException);
}

}  // namespace
}  // namespace platform::serial
