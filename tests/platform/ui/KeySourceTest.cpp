#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/ui/EvdevKeySource.h"
#include "platform/ui/TerminalKeyDecoder.h"
#include "platform/ui/TerminalKeySource.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Gives the keys as plain ints, so that expectations can be written as numbers and a mismatch
// prints them.
std::vector<int> Values(const std::vector<VirtualKey>& keys) {
  std::vector<int> values;
  for (const auto key : keys) values.push_back(static_cast<int>(key));
  return values;
}

// Runs `io` until `done` holds, at most ten seconds.
void RunUntil(asio::io_context& io, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto idle = asio::make_work_guard(io);  // so that an idle loop waits, not spins
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    io.restart();
    io.run_for(std::chrono::milliseconds(20));
  }
}

void RunUntil(asio::io_context& io, const std::vector<VirtualKey>& keys, std::size_t count) {
  RunUntil(io, [&] { return keys.size() >= count; });
}

// What the program writes on stderr while the object lives; readable at any time.
class StderrCapture {
 public:
  StderrCapture() : file_(memfd_create("stderr", MFD_CLOEXEC)), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(file_, STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(file_);
  }
  std::string Text() const {
    std::fflush(stderr);
    std::string text(static_cast<std::size_t>(lseek(file_, 0, SEEK_END)), '\0');
    if (pread(file_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot read the captured stderr");
    }
    return text;
  }
  std::size_t Lines() const { return static_cast<std::size_t>(std::ranges::count(Text(), '\n')); }

 private:
  int file_;
  int saved_;
};

std::vector<int> DecodeAll(const std::vector<std::string_view>& reads) {
  TerminalKeyDecoder decoder;
  std::vector<VirtualKey> keys;
  for (const auto read : reads) {
    const auto more = decoder.Decode(read);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  const auto rest = decoder.Flush();
  keys.insert(keys.end(), rest.begin(), rest.end());
  return Values(keys);
}

TEST(TerminalKeyDecoderTest, ACharacterBecomesTheKeyThatTypesIt) {
  struct Case {
    std::string_view input;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"aZq", {65, 90, 81}},
      {"]Q123]Q", {221, 81, 49, 50, 51, 221, 81}},
      {"}!@)(", {221, 49, 50, 48, 57}},
      {"-_.=,/`[\\';\"", {189, 189, 190, 187, 188, 191, 192, 219, 220, 222, 186, 222}},
      {"\t \x7f\b", {9, 32, 8, 8}},
      // Return: CR, LF and CR LF are each one Enter.
      {"1\r\n2", {49, 13, 50}},
      {"\r\r\n\n\n\r", {13, 13, 13, 13, 13}},
      {"\x1b", {27}},
      {"\x1bq", {27, 81}},
      {"\x1b\x1b[A", {27, 38}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA", {38, 40, 39, 37, 38}},
      {"\x1b[H\x1b[F\x1bOH\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {36, 35, 36, 45, 46, 33, 34}},
      // Modifiers do not change the key.
      {"\x1b[1;5A\x1b[1;2D\x1b[3;5~\x1b[1;2P\x1b[24;3~", {38, 37, 46, 112, 123}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {112, 113, 114, 115}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {116, 117, 118, 119, 120, 121, 122, 123}},
      {"\x1b[16~\x1b[99~\x1b[2;5Ax", {88}},  // sequences of no key give none
      {"\x1b[1\r", {27, 219, 49, 13}},       // broken off: Escape, then what was typed
      {"\x01\x1a\x1c\x13", {}},              // control characters of letters
      {"\xc3\xa9"
       "e",
       {69}},  // "é" has no key on the keyboard
  };
  for (const auto& c : cases) {
    EXPECT_THAT(DecodeAll({c.input}), ElementsAreArray(c.keys)) << c.input;
  }
}

TEST(TerminalKeyDecoderTest, WhatIsSplitAcrossReadsIsJoined) {
  const std::pair<std::vector<std::string_view>, std::vector<int>> cases[] = {
      {{"\x1b", "[A"}, {38}},
      {{"\x1b[", "1;5", "A"}, {38}},
      {{"\x1bO", "P"}, {112}},
      {{"1\r", "\n2"}, {49, 13, 50}},
  };
  for (const auto& [reads, keys] : cases) {
    EXPECT_THAT(DecodeAll(reads), ElementsAreArray(keys)) << reads[0];
  }
  TerminalKeyDecoder decoder;
  EXPECT_TRUE(decoder.Decode("\x1b[1").empty());
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_THAT(Values(decoder.Decode("5~a")), ElementsAreArray({116, 65}));
  EXPECT_FALSE(decoder.Waiting());
}

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  termios Mode() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode;
  }
  void Type(std::string_view text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PseudoTerminal, TheTerminalSourceReadsKeysUnechoedWithOnlyCtrlCActingAndGivesTheModeBack) {
  const termios before = Mode();
  ASSERT_TRUE(before.c_lflag & ECHO);
  ASSERT_TRUE(before.c_iflag & ICRNL);
  asio::io_context io;
  std::vector<VirtualKey> keys;
  {
    TerminalKeySource source(io, slave_, [&](VirtualKey key) { keys.push_back(key); });
    ASSERT_TRUE(source.IsReading());
    const termios mode = Mode();
    EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
    EXPECT_EQ(mode.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(mode.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(mode.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_TRUE(mode.c_lflag & ISIG);  // Ctrl-C still interrupts
    EXPECT_EQ(mode.c_cc[VINTR], before.c_cc[VINTR]);
    // Characters arrive one by one: no line needs to be completed.
    Type("]Qa1\r");
    RunUntil(io, keys, 5);
  }
  EXPECT_THAT(Values(keys), ElementsAreArray({221, 81, 65, 49, 13}));
  const termios after = Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
  EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
  // The descriptor it was given stays open and blocking: the shell shares it.
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(PseudoTerminal, AnEscapeWaitsForTheRestOfItsSequence) {
  asio::io_context io;
  std::vector<VirtualKey> keys;
  {
    // A wait no loaded machine outlasts between the two writes.
    TerminalKeySource source(
        io, slave_, [&](VirtualKey key) { keys.push_back(key); }, std::chrono::seconds(30));
    Type("\x1b");
    Type("[A");
    RunUntil(io, keys, 1);
  }
  {
    TerminalKeySource source(io, slave_, [&](VirtualKey key) { keys.push_back(key); });
    Type("\x1b");  // and nothing more: Escape
    RunUntil(io, keys, 2);
  }
  EXPECT_THAT(Values(keys), ElementsAreArray({38, 27}));
}

TEST_F(PseudoTerminal, TheTerminalSourceEndsWhenTheTerminalHangsUp) {
  asio::io_context io;
  TerminalKeySource source(io, slave_, [](VirtualKey) {});
  ASSERT_TRUE(source.IsReading());
  close(master_);
  master_ = -1;
  RunUntil(io, [&] { return !source.IsReading(); });
  EXPECT_FALSE(source.IsReading());
  EXPECT_NE(fcntl(slave_, F_GETFD), -1);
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

input_event KeyEvent(std::uint16_t code, std::int32_t value = 1, std::uint16_t type = EV_KEY) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

// A FIFO standing in for an input device, with the test as its writer.
class Fifo {
 public:
  Fifo() : path_((dir_ / "event0").string()) {}
  ~Fifo() { Close(); }
  const std::string& Path() const { return path_; }
  void Make() { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }
  // Read and write, so that opening never waits for the source.
  void Open() { ASSERT_GE(writer_ = open(path_.c_str(), O_RDWR), 0); }
  void Close() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }
  void Write(const void* bytes, std::size_t size) {
    ASSERT_EQ(write(writer_, bytes, size), static_cast<ssize_t>(size));
  }
  void Press(std::initializer_list<std::uint16_t> codes) {
    for (const auto code : codes) {
      const input_event event = KeyEvent(code);
      Write(&event, sizeof event);
    }
  }

 private:
  melvatro::testing::TemporaryDirectory dir_{"melvatro-evdev"};
  std::string path_;
  int writer_ = -1;
};

TEST(EvdevKeySourceTest, PressesAndRepeatsAreKeyDownsReleasesAreNot) {
  Fifo device;
  device.Make();
  device.Open();
  asio::io_context io;
  std::vector<VirtualKey> keys;
  EvdevKeySource source(io, device.Path(), [&](VirtualKey key) { keys.push_back(key); });
  const input_event events[] = {
      KeyEvent(KEY_RIGHTBRACE, 1),
      KeyEvent(KEY_RIGHTBRACE, 0),
      KeyEvent(KEY_LEFTSHIFT, 1),
      KeyEvent(KEY_Q, 1),
      KeyEvent(SYN_REPORT, 0, EV_SYN),
      KeyEvent(KEY_Q, 2),
      KeyEvent(KEY_KP1, 1),
      KeyEvent(KEY_MINUS, 1),
      KeyEvent(KEY_PROG1, 1),  // no key for it
      KeyEvent(KEY_ENTER, 1),
  };
  // Two writes that split one event: reads may end anywhere.
  const auto* bytes = reinterpret_cast<const char*>(events);
  const std::size_t half = sizeof(input_event) * 3 + 5;
  device.Write(bytes, half);
  RunUntil(io, keys, 2);
  device.Write(bytes + half, sizeof events - half);
  RunUntil(io, keys, 7);
  EXPECT_THAT(Values(keys), ElementsAreArray({221, 16, 81, 81, 97, 189, 13}));
}

TEST(EvdevKeySourceTest, AMissingOrVanishedDeviceIsReportedOnceAndOpenedAgainUntilItIsBack) {
  StderrCapture stderrText;
  Fifo device;
  asio::io_context io;
  std::vector<VirtualKey> keys;
  EvdevKeySource source(io, device.Path(), [&](VirtualKey key) { keys.push_back(key); });
  EXPECT_THAT(stderrText.Text(), HasSubstr("keys.source: cannot open the key device '" +
                                           device.Path() + "': No such file or directory"));

  device.Make();
  device.Open();
  device.Press({KEY_RIGHTBRACE, KEY_Q, KEY_1});
  RunUntil(io, keys, 3);
  EXPECT_EQ(stderrText.Lines(), 1u);  // the attempts before were silent

  // Unplugged: the reader sees the end of its input, and its attempts to read on find none.
  device.Close();
  RunUntil(io, [&] { return stderrText.Lines() == 2; });
  EXPECT_THAT(stderrText.Text(),
              HasSubstr("keys.source: the key device '" + device.Path() + "' stopped: "));
  device.Open();
  device.Press({KEY_2, KEY_RIGHTBRACE, KEY_Q});
  RunUntil(io, keys, 6);
  EXPECT_THAT(Values(keys), ElementsAreArray({221, 81, 49, 50, 221, 81}));
  EXPECT_EQ(stderrText.Lines(), 2u);
}

TEST(KeySourceTest, AHandlerThatFailsOnItsFirstKeyStillReceivesTheLaterOnes) {
  StderrCapture stderrText;
  asio::io_context io;
  std::vector<VirtualKey> keys;
  const auto failOnFirst = [&](VirtualKey key) {
    keys.push_back(key);
    if (keys.size() == 1) throw std::runtime_error("no room for the key");
  };
  {
    Fifo device;
    device.Make();
    device.Open();
    EvdevKeySource source(io, device.Path(), failOnFirst);
    device.Press({KEY_A});
    RunUntil(io, keys, 1);
    device.Press({KEY_B});
    RunUntil(io, keys, 2);
  }
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  keys.clear();
  {
    TerminalKeySource source(io, slave, failOnFirst);
    ASSERT_EQ(write(master, "c", 1), 1);
    RunUntil(io, keys, 1);
    ASSERT_EQ(write(master, "d", 1), 1);
    RunUntil(io, keys, 2);
  }
  close(master);
  close(slave);
  EXPECT_THAT(Values(keys), ElementsAreArray({67, 68}));
  EXPECT_EQ(stderrText.Lines(), 2u);
  EXPECT_THAT(stderrText.Text(), HasSubstr("key handler failed: no room for the key\n"));
}

TEST(EvdevKeySourceTest, KernelKeyCodesMapToTheKeysTheWindowReports) {
  const std::pair<std::uint16_t, int> codes[] = {
      {KEY_A, 65},          {KEY_M, 77},         {KEY_0, 48},        {KEY_9, 57},
      {KEY_RIGHTSHIFT, 16}, {KEY_RIGHTCTRL, 17}, {KEY_RIGHTALT, 18}, {KEY_F12, 123},
      {KEY_F24, 135},       {KEY_KP0, 96},       {KEY_NUMLOCK, 144}, {KEY_DOT, 190},
      {KEY_ESC, 27},        {KEY_SPACE, 32},     {KEY_BACKSPACE, 8}, {KEY_DELETE, 46},
      {KEY_HANGEUL, 21},    {KEY_HANJA, 25},
  };
  for (const auto& [code, key] : codes) {
    EXPECT_EQ(VirtualKeyOfEvdevCode(code), VirtualKey{key}) << code;
  }
  EXPECT_EQ(VirtualKeyOfEvdevCode(KEY_PROG1), std::nullopt);
}

}  // namespace
}  // namespace platform::ui
