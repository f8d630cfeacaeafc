/*
 * Checks how typed characters and kernel input events become VirtualKey values. TerminalKeyDecoder
 * is tested alone on strings, while TerminalKeySource and EvdevKeySource run on an
 * asio::io_context against a pseudo-terminal, a pipe or a FIFO, so no real keyboard is needed. A
 * source hands its keys to a callback that collects them, and RunUntil turns the context until
 * enough have come or time is up.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/system/Errors.h"
#include "platform/ui/EvdevKeySource.h"
#include "platform/ui/TerminalKeyDecoder.h"
#include "platform/ui/TerminalKeySource.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAreArray;

// Gives the keys as plain ints, so that expectations can be written as numbers and a mismatch
// prints them.
std::vector<int> Values(const std::vector<VirtualKey>& keys) {
  std::vector<int> values;
  for (const auto key : keys) values.push_back(static_cast<int>(key));
  return values;
}

// Runs `io` until `keys` holds `count` keys, at most two seconds.
void RunUntil(asio::io_context& io, const std::vector<VirtualKey>& keys, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
    // A context that ran out of work is stopped, and run_for would then return at once, so it is
    // restarted before each slice.
    io.restart();
    io.run_for(std::chrono::milliseconds(20));
  }
}

TEST(TerminalKeyDecoderTest, ACharacterBecomesTheKeyThatTypesIt) {
  struct Case {
    std::string_view input;
    std::vector<int> keys;
  };
  // Letters give the code of their capital in either case, and a shifted symbol gives the key it
  // shares: "}" and "]" are both 221, "!" and "1" both 49, with no separate Shift key. ESC alone,
  // or before a letter such as "q", is Escape (27); before "[" or "O" it opens a sequence, so ESC
  // [ A gives 38.
  const Case cases[] = {
      {"aZq", {65, 90, 81}},
      {"]Q123]Q", {221, 81, 49, 50, 51, 221, 81}},
      {"}!@)(", {221, 49, 50, 48, 57}},
      {"-_.=,/`[\\';\"", {189, 189, 190, 187, 188, 191, 192, 219, 220, 222, 186, 222}},
      {"\r\n\t \x7f\b", {13, 13, 9, 32, 8, 8}},
      {"\x1b", {27}},
      {"\x1bq", {27, 81}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {38, 40, 39, 37}},
      {"\x1b[H\x1b[F\x1bOH\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {36, 35, 36, 45, 46, 33, 34}},
      {"\x1b[15~x", {88}},  // an unknown sequence gives no key
      {"\x01\x1a", {}},     // control characters of letters
      {"\xc3\xa9"
       "e",
       {69}},  // "é" has no key on the keyboard
  };
  for (const auto& c : cases) {
    // A decoder carries an unfinished sequence over to its next call, so each case gets a new one.
    TerminalKeyDecoder decoder;
    EXPECT_THAT(Values(decoder.Decode(c.input)), ElementsAreArray(c.keys)) << c.input;
  }
}

TEST(TerminalKeyDecoderTest, ASequenceMayEndInALaterRead) {
  TerminalKeyDecoder decoder;
  // Unlike a lone ESC, ESC [ is held back without giving a key. The "A" of the next read completes
  // it to cursor up (38), and the "a" after it is an ordinary 65.
  EXPECT_TRUE(decoder.Decode("\x1b[").empty());
  EXPECT_THAT(Values(decoder.Decode("Aa")), ElementsAreArray({38, 65}));
}

// Opens a terminal pair for each test: bytes written to master_ arrive at slave_ as if typed
// there. The source reads the slave, whose modes the test inspects to see what the source changed.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  tcflag_t LocalModes() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode.c_lflag;
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PseudoTerminal, TheTerminalSourceReadsKeysUnechoedAndGivesTheModeBack) {
  // Echo has to be on beforehand, or finding it on again at the end would prove nothing.
  ASSERT_TRUE(LocalModes() & ECHO);
  asio::io_context io;
  std::vector<VirtualKey> keys;
  {
    // Lives in an inner block because its destructor must restore the terminal mode, which is
    // checked after the block.
    TerminalKeySource source(io, slave_, [&](VirtualKey key) { keys.push_back(key); });
    ASSERT_TRUE(source.IsReading());
    EXPECT_EQ(LocalModes() & (ECHO | ICANON), 0u);
    EXPECT_TRUE(LocalModes() & ISIG);  // Ctrl-C still interrupts
    // Characters arrive one by one: no line needs to be completed.
    ASSERT_EQ(write(master_, "]Qa1", 4), 4);
    RunUntil(io, keys, 4);
  }
  EXPECT_THAT(Values(keys), ElementsAreArray({221, 81, 65, 49}));
  EXPECT_EQ(LocalModes() & (ECHO | ICANON), ECHO | ICANON);
  // The descriptor it was given stays blocking: the shell shares it.
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
}

TEST(TerminalKeySourceTest, StandardInputThatIsNoTerminalGivesNoKeys) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  asio::io_context io;
  // The read end of a pipe is no terminal, so the source must leave it alone; the callback fails
  // the test if a key comes anyway.
  TerminalKeySource source(io, pipeFds[0], [](VirtualKey) { ADD_FAILURE(); });
  EXPECT_FALSE(source.IsReading());
  ASSERT_EQ(write(pipeFds[1], "a", 1), 1);
  // Gives a read that was started by mistake the time to deliver the "a".
  io.run_for(std::chrono::milliseconds(20));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(EvdevKeySourceTest, PressesAndRepeatsAreKeyDownsReleasesAreNot) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("melvatro-evdev-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto device = (dir / "event0").string();
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  // Opening a FIFO for writing alone would block until a reader came, and the source is created
  // only later; O_RDWR does not wait on Linux.
  const int writer = open(device.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);

  asio::io_context io;
  std::vector<VirtualKey> keys;
  EvdevKeySource source(io, device, [&](VirtualKey key) { keys.push_back(key); });
  // The value is 1 for a press, 0 for a release and 2 for a repeat; the time stamp stays zero.
  const auto event = [](std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
  };
  const input_event events[] = {
      event(EV_KEY, KEY_RIGHTBRACE, 1), event(EV_KEY, KEY_RIGHTBRACE, 0),
      event(EV_KEY, KEY_LEFTSHIFT, 1),  event(EV_KEY, KEY_Q, 1),
      event(EV_SYN, SYN_REPORT, 0),     event(EV_KEY, KEY_Q, 2),
      event(EV_KEY, KEY_KP1, 1),        event(EV_KEY, KEY_MINUS, 1),
      event(EV_KEY, KEY_PROG1, 1),  // no key for it
      event(EV_KEY, KEY_ENTER, 1),
  };
  // Two writes that split one event: reads may end anywhere.
  const auto* bytes = reinterpret_cast<const char*>(events);
  // Cuts five bytes into the fourth event. The three whole events give two key-downs, 221 and 16,
  // hence the wait for 2. The source must keep the five bytes and join them to the second write,
  // which brings the total to 7.
  const std::size_t half = sizeof(input_event) * 3 + 5;
  ASSERT_EQ(write(writer, bytes, half), static_cast<ssize_t>(half));
  RunUntil(io, keys, 2);
  ASSERT_EQ(write(writer, bytes + half, sizeof events - half),
            static_cast<ssize_t>(sizeof events - half));
  RunUntil(io, keys, 7);
  EXPECT_THAT(Values(keys), ElementsAreArray({221, 16, 81, 81, 97, 189, 13}));
  close(writer);
  std::filesystem::remove_all(dir);
}

TEST(EvdevKeySourceTest, ADeviceThatCannotBeOpenedFailsNamingIt) {
  asio::io_context io;
  try {
    // The device is opened in the constructor, so the failure shows here without the context ever
    // being run.
    EvdevKeySource source(io, "/dev/input/no-such-event", [](VirtualKey) {});
    ADD_FAILURE();
  } catch (const system::IOException& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("'/dev/input/no-such-event'"));
  }
}

TEST(EvdevKeySourceTest, KernelKeyCodesMapToTheKeysTheWindowReports) {
  // Kernel codes follow the rows of the keyboard, with KEY_0 after KEY_9, so letters and digits
  // cannot be mapped by one fixed offset. The right-hand modifiers give the general numbers:
  // KEY_RIGHTSHIFT is 16, just as KEY_LEFTSHIFT is above.
  const std::pair<std::uint16_t, int> codes[] = {
      {KEY_A, 65},          {KEY_M, 77},         {KEY_0, 48},        {KEY_9, 57},
      {KEY_RIGHTSHIFT, 16}, {KEY_RIGHTCTRL, 17}, {KEY_RIGHTALT, 18}, {KEY_F12, 123},
      {KEY_F24, 135},       {KEY_KP0, 96},       {KEY_NUMLOCK, 144}, {KEY_DOT, 190},
      {KEY_ESC, 27},        {KEY_SPACE, 32},     {KEY_BACKSPACE, 8}, {KEY_DELETE, 46},
  };
  for (const auto& [code, key] : codes) {
    EXPECT_EQ(VirtualKeyOfEvdevCode(code), VirtualKey{key}) << code;
  }
  EXPECT_EQ(VirtualKeyOfEvdevCode(KEY_PROG1), std::nullopt);
}

}  // namespace
}  // namespace platform::ui
