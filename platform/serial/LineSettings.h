#pragma once
// The line settings of a serial port.

namespace platform::serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };

struct LineSettings {
  int baudRate = 9600;
  int dataBits = 8;
  serial::Parity parity = serial::Parity::None;
  serial::StopBits stopBits = serial::StopBits::One;
  bool rtsEnable = false;
};

}  // namespace platform::serial
