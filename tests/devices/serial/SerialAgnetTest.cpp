#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/SerialAgnet.h"
#include "platform/system/Errors.h"
#include "tests/devices/serial/LocaleEnvironment.h"
#include "tests/platform/serial/PseudoTerminal.h"
#include "tests/support/TemporaryDirectory.h"

namespace MelvatroKiosk::Serial {

// The monitor's pass is shortened for tests only.
struct SerialAgnetTestAccess {
  // Writes the field without a lock. Both places that use it do so before ConnectionSerial, while
  // no monitor is running.
  static void ShortenPass(SerialAgnet& agent, std::chrono::milliseconds pass) {
    agent.passInterval = pass;
  }
};

namespace {

using namespace std::chrono_literals;
using platform::serial::testing::PseudoTerminal;
using platform::system::Decimal;
using testing::LocaleEnvironment;

// An upper limit and not a delay: a wait ends as soon as its condition holds, and takes the full
// time just when the expected event fails to come.
constexpr auto kBound = 5s;

// Linux lists one directory entry per thread of the process here, so the distance between the
// iterators is the number of threads.
std::size_t ThreadCount() {
  namespace fs = std::filesystem;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// What the agent's events delivered, in order.
struct Events {
  // Guards the fields below, which are written on the agent's threads while the test thread waits
  // or reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> connections;
  // Filled by the fixture's handler together with connections, so equal positions belong to the
  // same event.
  std::vector<std::thread::id> connectionThreads;
  std::vector<std::string> weights;  // each as "<decimal> <unit>"
  std::vector<std::string> codes;
  int arrivals = 0;  // handled by the agent

  // The predicate runs with the mutex held, so it has to read the fields directly. Calling
  // Connections() from it would lock the same mutex twice and hang.
  template <class Predicate>
  bool WaitFor(Predicate predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, predicate);
  }
  // Applies the change under the lock and then wakes the waiting test, which checks its predicate
  // again. The change must not call back into Record or Connections, which take the same lock.
  template <class Change>
  void Record(Change change) {
    std::lock_guard lock(mutex);
    change();
    changed.notify_all();
  }
  // Returns a copy, so the comparison in the test runs on data that no other thread changes.
  std::vector<bool> Connections() {
    std::lock_guard lock(mutex);
    return connections;
  }
};

class SerialAgnetTest : public ::testing::Test {
 protected:
  SerialAgnetTest() : agent(pty.Path(), 9600, "scale") {
    SerialAgnetTestAccess::ShortenPass(agent, 20ms);
    // Makes the dot the decimal separator whatever the machine's own locale is. It is set before
    // Connect, while the agent has no thread that could read the environment.
    locale.Set("C", std::nullopt, std::nullopt);
    agent.SerialConnectionChanged.Add(
        std::make_shared<const SerialAgnet::SerialConnectionChangedEvent>(
            [this](SerialAgnet& sender, bool isConnection) {
              EXPECT_EQ(&sender, &agent);
              events.Record([&] {
                events.connections.push_back(isConnection);
                events.connectionThreads.push_back(std::this_thread::get_id());
              });
            }));
    agent.DataReceive.Add(std::make_shared<const SerialAgnet::DataReceiveEvent>(
        [this](SerialAgnet&, const Decimal& weight, const std::string& unit) {
          events.Record([&] { events.weights.push_back(weight.ToString() + " " + unit); });
        }));
    agent.ScannerDataReceive.Add(std::make_shared<const SerialAgnet::ScannerDataReceiveEvent>(
        [this](SerialAgnet&, const std::string& tagNo) {
          events.Record([&] { events.codes.push_back(tagNo); });
        }));
    // Counts arrivals whatever the line contains, which lets Send return also for lines that yield
    // neither a weight nor a code.
    agent.Serial()->AddDataReceived(
        [this](auto&, const auto&) { events.Record([&] { ++events.arrivals; }); });
  }

  // The report comes from the monitor's thread, so a true result from ConnectionSerial is not
  // enough and the first event is awaited. A failed assertion leaves this helper but not the test
  // that called it.
  void Connect() {
    ASSERT_TRUE(agent.ConnectionSerial());
    ASSERT_TRUE(events.WaitFor([&] { return !events.connections.empty(); }));
  }

  // Sends a line as the device and returns once the agent has handled it: the agent reads
  // one line at each arrival of bytes, and the port calls the fixture's handler after the
  // agent's.
  void Send(const std::string& line) {
    // The count is taken before the line goes out; taken afterwards, it might already include this
    // line and the wait would run into its limit.
    const int before = Arrivals();
    pty.Send(line + "\n");
    ASSERT_TRUE(events.WaitFor([&] { return events.arrivals > before; }))
        << "the agent handled no line";
  }
  int Arrivals() {
    std::lock_guard lock(events.mutex);
    return events.arrivals;
  }

  // The order of these members matters. The agent's constructor needs the path of the terminal,
  // and since members are destroyed in reverse, the agent goes first, while the events its
  // handlers write to still exist.
  LocaleEnvironment locale;
  PseudoTerminal pty;
  Events events;
  SerialAgnet agent;
};

TEST(SerialAgnetConstructionTest, ConfiguresThePortWithoutOpeningIt) {
  // An empty port name falls back to COM1, both here and when it is assigned later.
  SerialAgnet agent("", 19200, "scale");
  EXPECT_EQ(agent.PortName(), "COM1");
  // The same port object is looked at throughout, so the changes of name below are seen to reach
  // the existing port and not a new one.
  const auto port = agent.Serial();
  EXPECT_EQ(port->PortName(), "COM1");
  EXPECT_EQ(port->BaudRate(), 19200);
  EXPECT_EQ(port->DataBits(), 8);
  EXPECT_EQ(port->StopBits(), platform::serial::StopBits::One);
  EXPECT_EQ(port->Parity(), platform::serial::Parity::None);
  EXPECT_TRUE(port->RtsEnable());
  EXPECT_EQ(port->ReadTimeout(), 1000);
  EXPECT_EQ(port->WriteTimeout(), 5000);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(agent.IsConnection());

  agent.PortName("COM7");
  EXPECT_EQ(port->PortName(), "COM7");
  agent.PortName("");
  EXPECT_EQ(agent.PortName(), "COM1");
  EXPECT_EQ(port->PortName(), "COM1");
  EXPECT_THROW(agent.Serial(nullptr), platform::system::ArgumentNullException);
}

TEST(SerialAgnetConstructionTest, ABaudRateOfZeroOrLessFailsConstruction) {
  for (const int baud : {0, -1}) {
    // Catches the exception by hand to check which parameter it names.
    try {
      SerialAgnet agent("COM1", baud, "scale");
      ADD_FAILURE() << "constructed with baud rate " << baud;
    } catch (const platform::system::ArgumentOutOfRangeException& error) {
      EXPECT_EQ(error.ParamName(), "BaudRate");
    }
  }
}

TEST_F(SerialAgnetTest, DisConnectionSerialBeforeAnyConnectionRaisesNothing) {
  agent.DisConnectionSerial();
  EXPECT_TRUE(events.Connections().empty());
  EXPECT_FALSE(agent.IsConnection());
}

TEST_F(SerialAgnetTest, ReportsTheConnectionAndItsEnd) {
  Connect();
  EXPECT_TRUE(agent.IsConnection());
  EXPECT_TRUE(agent.Serial()->IsOpen());
  EXPECT_NE(events.connectionThreads[0], std::this_thread::get_id());  // the monitor's

  // Counted while the first monitor runs. A repeated ConnectionSerial must return true and leave
  // this number as it is.
  const std::size_t threads = ThreadCount();
  EXPECT_TRUE(agent.ConnectionSerial());
  EXPECT_EQ(ThreadCount(), threads);  // no second monitor

  agent.DisConnectionSerial();
  // No wait is needed: DisConnectionSerial raises the event on the calling thread before it
  // returns, as the thread id below confirms.
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false}));
  EXPECT_EQ(events.connectionThreads[1], std::this_thread::get_id());
  EXPECT_FALSE(agent.IsConnection());
  EXPECT_FALSE(agent.Serial()->IsOpen());

  EXPECT_TRUE(agent.ConnectionSerial());
  EXPECT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
}

TEST_F(SerialAgnetTest, AClosedPortIsReportedAndReopenedAtTheNextPass) {
  Connect();
  // DisConnection closes the port but leaves the monitor running, so the loss is reported and a
  // new connection follows. DisConnectionSerial, in contrast, ends the monitoring as well.
  agent.DisConnection();
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(agent.IsConnection());
}

TEST_F(SerialAgnetTest, ADeviceThatGoesAwayIsReportedLost) {
  Connect();
  // With the device gone the port cannot be opened again, so the list stops at false. The later
  // DisConnectionSerial finds the end already reported and adds no second false.
  pty.Unplug();
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 2; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(agent.IsConnection());
  EXPECT_FALSE(agent.Serial()->IsOpen());
  agent.DisConnectionSerial();
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false}));
}

TEST_F(SerialAgnetTest, AFailingConnectionSubscriberDoesNotEndTheMonitor) {
  // Added after the fixture's handler, so the false event is recorded before this subscriber
  // throws. On the monitor's thread the exception is absorbed, and the third event shows that the
  // monitor went on to reconnect.
  agent.SerialConnectionChanged.Add(
      std::make_shared<const SerialAgnet::SerialConnectionChangedEvent>(
          [](SerialAgnet&, bool isConnection) {
            if (!isConnection) throw std::runtime_error("subscriber failed");
          }));
  Connect();
  agent.DisConnection();
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
  // Raised on the caller's thread, the failure reaches the caller.
  EXPECT_THROW(agent.DisConnectionSerial(), std::runtime_error);
  // The state has changed to disconnected even though a subscriber threw on the way.
  EXPECT_FALSE(agent.IsConnection());
}

TEST_F(SerialAgnetTest, WritingThePortNameWhileConnectedReconnectsUnderTheNewName) {
  PseudoTerminal other;
  Connect();
  // Assigning the name closes the connection and opens one on the other terminal, which gives the
  // events false and true. The code sent from there then proves that the agent reads the new port.
  agent.PortName(other.Path());
  EXPECT_EQ(agent.Serial()->PortName(), other.Path());
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
  other.Send("\x02OTHER\r\n");
  EXPECT_TRUE(events.WaitFor([&] { return !events.codes.empty(); }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"OTHER"}));
}

TEST_F(SerialAgnetTest, ACodeSubscriberMayStopTheAgent) {
  bool stopped = false;
  agent.ScannerDataReceive.Add(std::make_shared<const SerialAgnet::ScannerDataReceiveEvent>(
      [&](SerialAgnet& sender, const std::string& tagNo) {
        if (tagNo != "STOP") return;
        sender.DisConnectionSerial();
        events.Record([&] { stopped = true; });
      }));
  Connect();
  pty.Send("\x02STOP\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return stopped; })) << "the stop did not return";
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(agent.Serial()->IsOpen());

  ASSERT_TRUE(agent.ConnectionSerial());
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  pty.Send("\x02NEXT\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return events.codes.size() == 2; }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"STOP", "NEXT"}));
}

TEST_F(SerialAgnetTest, AWeightSubscriberMayMoveTheAgentToAnotherPort) {
  PseudoTerminal other;
  bool moved = false;
  agent.DataReceive.Add(std::make_shared<const SerialAgnet::DataReceiveEvent>(
      [&](SerialAgnet& sender, const Decimal&, const std::string&) {
        if (moved) return;
        sender.PortName(other.Path());
        events.Record([&] { moved = true; });
      }));
  Connect();
  pty.Send("Weight: 1 kg\n");
  ASSERT_TRUE(events.WaitFor([&] { return moved && events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(agent.Serial()->PortName(), other.Path());
  other.Send("\x02OTHER\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return !events.codes.empty(); }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"OTHER"}));
}

TEST_F(SerialAgnetTest, ReadsEveryLineOfAChunk) {
  Connect();
  pty.Send("\x02ONE\r\n\x02TWO\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return events.codes.size() == 2; }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"ONE", "TWO"}));

  // A scale that sends two lines at a time: every reading arrives, the last one too.
  ::testing::internal::CaptureStdout();
  for (int i = 1; i <= 100; i += 2) {
    pty.Send("Weight: " + std::to_string(i) + " kg\nWeight: " + std::to_string(i + 1) + " kg\n");
  }
  const bool all = events.WaitFor([&] { return events.weights.size() == 100; });
  pty.Send(
      "\x02"
      "END\r\n");  // read after the last reading's console line
  events.WaitFor([&] { return events.codes.size() == 3; });
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(all) << events.weights.size() << " readings";
  EXPECT_EQ(events.weights.front(), "1 Kg");
  EXPECT_EQ(events.weights.back(), "100 Kg");
  EXPECT_TRUE(console.ends_with("\n99\n100\n")) << console;
}

// A re-plugged USB adapter may come back under the same /dev/serial/by-id link before the next
// pass, so its name never goes missing.
TEST_F(SerialAgnetTest, ALostDeviceIsNoticedWhenItsLinkComesBackWithinAPass) {
  const melvatro::testing::TemporaryDirectory dir("serial-by-id");
  const std::string link = (dir / "usb-scale-if00").string();
  std::filesystem::create_symlink(pty.Path(), link);
  agent.PortName(link);
  Connect();

  PseudoTerminal replugged;
  std::filesystem::create_symlink(replugged.Path(), dir / "next");
  std::filesystem::rename(dir / "next", link);  // the link is never missing
  pty.Unplug();
  ASSERT_TRUE(events.WaitFor([&] { return events.connections.size() == 3; }));
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true, false, true}));
  replugged.Send(
      "\x02"
      "BACK\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return !events.codes.empty(); }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"BACK"}));
}

TEST_F(SerialAgnetTest, ALongRunWithoutALineEndStaysWithinTheCapAndAFrameAfterItIsRead) {
  Connect();
  const auto port = agent.Serial();
  const std::string mebibyte(1 << 20, 'x');
  for (int i = 0; i < 16; ++i) {
    pty.Send(mebibyte);
    EXPECT_LE(port->BytesToRead(), static_cast<int>(platform::serial::SerialPort::MaxLineBytes));
  }
  pty.Send(
      "\x02"
      "AFTER\r\n");
  ASSERT_TRUE(events.WaitFor([&] { return !events.codes.empty(); }));
  EXPECT_EQ(events.codes, (std::vector<std::string>{"AFTER"}));
  EXPECT_EQ(port->BytesToRead(), 0);
}

TEST_F(SerialAgnetTest, DestroyingTheAgentStopsTheMonitorAndClosesThePort) {
  // Uses an agent of its own, so that it can be destroyed while the fixture's event record lives
  // on. The fixture's agent stays unconnected in this test.
  auto own = std::make_unique<SerialAgnet>(pty.Path(), 9600, "scanner");
  SerialAgnetTestAccess::ShortenPass(*own, 20ms);
  own->SerialConnectionChanged.Add(
      std::make_shared<const SerialAgnet::SerialConnectionChangedEvent>(
          [this](SerialAgnet&, bool isConnection) {
            events.Record([&] { events.connections.push_back(isConnection); });
          }));
  // This shared pointer keeps the port alive after the agent is gone, so its closed state can
  // still be examined.
  const auto port = own->Serial();
  ASSERT_TRUE(own->ConnectionSerial());
  ASSERT_TRUE(events.WaitFor([&] { return !events.connections.empty(); }));
  own.reset();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(events.Connections(), (std::vector<bool>{true}));  // the end is not reported
}

TEST_F(SerialAgnetTest, ReportsTheWeightOfAScaleLineAndWritesItToTheConsole) {
  struct Case {
    std::string line;
    std::optional<std::string> weight;  // the reported weight and console line, if any
  };
  Connect();
  // Text before the label is ignored, blanks may surround the colon, and kg matches in any mix of
  // case. A label with a colon but no kilogram value reports 0, as "Weight: 500 g" does. Without
  // the colon, or with a small w, nothing is reported.
  for (const Case& c : {
           Case{"Weight: 12.34 kg", "12.34"},
           Case{"Weight:12.34KG\r", "12.34"},
           Case{"ST,GS,Weight : 12.34 Kg", "12.34"},
           Case{"Weight:   12.30kG", "12.30"},
           Case{"Weight:", "0"},
           Case{"Weight: 500 g", "0"},
           Case{"Weight:1.5KG:anything", "1.5"},
           Case{"Weight: -1,234.5 kg", "-1234.5"},
           Case{"Weight 12.34 kg", std::nullopt},
           Case{"weight: 12.34 kg", std::nullopt},
       }) {
    SCOPED_TRACE(c.line);
    // Empties the list under the lock, so that the comparison below sees the weights of this line
    // alone.
    events.Record([&] { events.weights.clear(); });
    ::testing::internal::CaptureStdout();
    Send(c.line);
    // The agent prints before the fixture's arrival handler runs, and Send waits for that handler,
    // so the captured text is complete here.
    const std::string console = ::testing::internal::GetCapturedStdout();
    if (c.weight) {
      // The unit is reported as "Kg" however the line spells it, and also for the lines that give
      // 0.
      EXPECT_EQ(events.weights, (std::vector<std::string>{*c.weight + " Kg"}));
      EXPECT_EQ(console, *c.weight + "\n");
    } else {
      EXPECT_TRUE(events.weights.empty());
      EXPECT_EQ(console, "");
    }
  }
  EXPECT_TRUE(events.codes.empty());
}

TEST_F(SerialAgnetTest, ReadsWeightsInTheLocaleOfTheEnvironment) {
  constexpr const char* kCommaLocale = "de_DE.UTF-8";
  if (!LocaleEnvironment::Installed(kCommaLocale)) {
    GTEST_SKIP() << "the locale " << kCommaLocale << " is not installed (scripts/setup makes it)";
  }
  // The agent already exists at this point, so it is the environment after construction that
  // decides. The change comes before Connect, which starts the monitor.
  locale.Set(std::nullopt, kCommaLocale, std::nullopt);
  Connect();
  struct Case {
    std::string line, weight, console;
  };
  // The event carries a Decimal, whose text uses a dot, while the console line follows the locale
  // and uses the comma. In "12.30" the dot is a group separator, so the weight becomes 1230.
  for (const Case& c : {Case{"Weight: 12,34 kg", "12.34", "12,34"},
                        Case{"Weight: 1.234,50 kg", "1234.50", "1234,50"},
                        Case{"Weight: 12.30 kg", "1230", "1230"}}) {
    SCOPED_TRACE(c.line);
    events.Record([&] { events.weights.clear(); });
    ::testing::internal::CaptureStdout();
    Send(c.line);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console + "\n");
    EXPECT_EQ(events.weights, (std::vector<std::string>{c.weight + " Kg"}));
  }
}

TEST_F(SerialAgnetTest, ReportsThePayloadOfTheLastCompleteScannerFrame) {
  struct Case {
    std::string line;
    std::optional<std::string> code;
  };
  Connect();
  // A frame runs from byte 0x02 to a carriage return, and text around it is ignored. The last 0x02
  // decides: "AB" is dropped when a second start follows, and if that one has no carriage return
  // nothing is reported, although the first frame was complete. An empty frame still raises an
  // event with an empty code. The literals are split after the escape because A, B and C are hex
  // digits and would be read as part of it.
  for (const Case& c : {
           Case{"\x02"
                "ABC\r",
                "ABC"},
           Case{"xy\x02"
                "ABC\rz",
                "ABC"},
           Case{"\x02\r", ""},
           Case{"\x02"
                "AB\rCD\r",
                "AB"},
           Case{"\x02"
                "AB\r\x02"
                "CD\r",
                "CD"},
           Case{"\x02"
                "AB\r\x02"
                "CD",
                std::nullopt},
           Case{"\rAB\x02", std::nullopt},
           Case{"ABC\r", std::nullopt},
           Case{"\x02"
                "ABC",
                std::nullopt},
       }) {
    SCOPED_TRACE(c.line);
    events.Record([&] { events.codes.clear(); });
    Send(c.line);
    if (c.code) {
      EXPECT_EQ(events.codes, (std::vector<std::string>{*c.code}));
    } else {
      EXPECT_TRUE(events.codes.empty());
    }
  }
  EXPECT_TRUE(events.weights.empty());
}

TEST_F(SerialAgnetTest, AFailingWeightSubscriberStopsTheLaterOnesAndTheConsoleLine) {
  std::vector<std::string> later;
  // Stands between the fixture's handler and the one below, so the first is called and the last is
  // not. The console line is printed after the subscribers and is therefore skipped as well.
  agent.DataReceive.Add(std::make_shared<const SerialAgnet::DataReceiveEvent>(
      [](SerialAgnet&, const Decimal&, const std::string&) {
        throw std::runtime_error("subscriber failed");
      }));
  agent.DataReceive.Add(std::make_shared<const SerialAgnet::DataReceiveEvent>(
      [&](SerialAgnet&, const Decimal& weight, const std::string&) {
        later.push_back(weight.ToString());
      }));
  Connect();
  ::testing::internal::CaptureStdout();
  Send("Weight: 1.00 kg");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(events.weights, (std::vector<std::string>{"1.00 Kg"}));  // the first subscriber
  EXPECT_TRUE(later.empty());
  // Send returns and the code arrives, so the exception stopped neither the agent nor the port's
  // reading.
  Send(
      "\x02"
      "NEXT\r");  // and the agent reads on
  EXPECT_EQ(events.codes, (std::vector<std::string>{"NEXT"}));
}

TEST_F(SerialAgnetTest, SubscribersAreCalledInOrderAndRemovalTakesTheLastRegistration) {
  std::string calls;
  // Both handlers respond to the code X alone and append a letter, so the string records the order
  // of the calls.
  const auto first = std::make_shared<const SerialAgnet::ScannerDataReceiveEvent>(
      [&](SerialAgnet&, const std::string& tagNo) {
        if (tagNo == "X") calls += 'F';
      });
  const auto second = std::make_shared<const SerialAgnet::ScannerDataReceiveEvent>(
      [&](SerialAgnet&, const std::string& tagNo) {
        if (tagNo == "X") calls += 'S';
      });
  agent.ScannerDataReceive.Add(first);
  agent.ScannerDataReceive.Add(second);
  agent.ScannerDataReceive.Add(first);
  // The list is first, second, first. Removing first takes the last entry and leaves "FS"; taking
  // the earliest one would give "SF". The removal after it passes a new object around the same
  // function, which matches nothing because subscribers are compared by pointer.
  agent.ScannerDataReceive.Remove(first);
  agent.ScannerDataReceive.Remove(
      std::make_shared<const SerialAgnet::ScannerDataReceiveEvent>(*first));  // not added
  Connect();
  Send("\x02X\r");
  EXPECT_EQ(calls, "FS");
}

}  // namespace
}  // namespace MelvatroKiosk::Serial
