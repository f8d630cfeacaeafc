/*
 * Turns a port's line settings into termios state and applies them to an open descriptor.
 * ConfigureTerminal reads the current attributes, has RawMode derive the new ones, applies them
 * with tcsetattr and then drives DTR and RTS by ioctl. RawMode itself touches no descriptor. Small
 * helpers map rate, data bits and parity to termios values, and failures leave as exceptions.
 */
#include "platform/serial/Terminal.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/system/Errors.h"

namespace platform::serial {

namespace {

constexpr std::pair<int, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The match is exact: 9600 gives B9600, while 9601 runs off the end of the table and throws.
speed_t SpeedFor(int baudRate) {
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baudRate) return speed;
  }
  throw system::ArgumentOutOfRangeException(
      "BaudRate", "The baud rate " + std::to_string(baudRate) + " is not supported.");
}

tcflag_t CharacterSize(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    // Serves 8 and also whatever lies outside 5 to 7.
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return PARENB | PARODD;
    case Parity::Even:
      return PARENB;
    // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
    case Parity::Mark:
      return PARENB | CMSPAR | PARODD;
    case Parity::Space:
      return PARENB | CMSPAR;
    case Parity::None:
      break;
  }
  return 0;
}

// The reason comes from errno, so call this straight after the failed system call.
[[noreturn]] void Fail(const char* what) {
  throw system::IOException(std::string("Cannot ") + what + ": " + std::strerror(errno) + ".");
}

// Pseudo-terminals and some adapters have no modem lines; that is no reason to refuse the port.
void SetModemLine(int fd, int line, bool on) {
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
  if (errno == ENOTTY || errno == EINVAL || errno == ENOTSUP) return;
  Fail("set the modem lines");
}

}  // namespace

termios RawMode(const termios& current, const LineSettings& settings) {
  // Looked up first, so an unsupported rate throws before ConfigureTerminal changes the device.
  const speed_t speed = SpeedFor(settings.baudRate);
  termios t = current;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 INPCK | IUCLC | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // The old fields must be cleared before new bits are ORed in: CS7 on top of a leftover CS8 would
  // still read as CS8.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits) | ParityFlags(settings.parity) |
               (settings.stopBits == StopBits::Two ? CSTOPB : 0);
  // A blocking read returns once one byte is there and has no timer of its own.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return t;
}

void ConfigureTerminal(int fd, const LineSettings& settings) {
  termios current{};
  if (::tcgetattr(fd, &current) != 0) Fail("read the line settings");
  const termios raw = RawMode(current, settings);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) Fail("apply the line settings");
  SetModemLine(fd, TIOCM_DTR, false);
  SetModemLine(fd, TIOCM_RTS, settings.rtsEnable);
}

}  // namespace platform::serial
