#pragma once
// How termios takes a port's line settings. Kept apart from SerialPort.h so that the termios
// macros stay out of the port's users.

#include <termios.h>

#include "platform/serial/LineSettings.h"

namespace platform::serial {

// The raw mode of these settings on top of the terminal's current ones: no CR/LF translation,
// no echo, no canonical processing, CLOCAL, no hardware or software flow control. Fails with
// ArgumentOutOfRangeException for a baud rate termios has no speed for.
termios RawMode(const termios& current, const LineSettings& settings);

// Applies the raw mode to the open terminal, then clears DTR and sets RTS as asked. A
// modem-line request the device does not support is ignored. Fails as RawMode does, and with
// IOException when the device refuses the settings.
void ConfigureTerminal(int fd, const LineSettings& settings);

}  // namespace platform::serial
