#pragma once
// The agent of one serial port with a weighing scale or a barcode scanner on it. A monitor
// thread opens the port, and opens it again after a loss; every line the device sends is read
// on the port's notification thread and reported as a weight (a line with "Weight" in it) or
// a scanned code (the payload between STX and CR). The agent never writes to the device.
//
// Threads: connection events arrive on the monitor thread (and the stop's on the caller's),
// weight and code events on the port's notification thread; subscribers switch threads
// themselves.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devices/serial/AtomicEvent.h"
#include "platform/serial/SerialPort.h"
#include "platform/system/Decimal.h"

namespace MelvatroKiosk::Serial {

class SerialAgnet {
 public:
  using SerialConnectionChangedEvent = std::function<void(SerialAgnet& sender, bool isConnection)>;
  using DataReceiveEvent = std::function<void(
      SerialAgnet& sender, const platform::system::Decimal& weight, const std::string& unit)>;
  using ScannerDataReceiveEvent =
      std::function<void(SerialAgnet& sender, const std::string& tagNo)>;

  // Configures the port (an empty port name means "COM1"; 8 data bits, one stop bit, no
  // parity, RTS on, read time-out 1000 ms, write time-out 5000 ms) without opening it or
  // starting the monitor. `type` is not read. Fails with ArgumentOutOfRangeException when
  // baud is zero or less.
  SerialAgnet(const std::string& port, std::int32_t baud, const std::string& type);
  SerialAgnet(const SerialAgnet&) = delete;
  SerialAgnet& operator=(const SerialAgnet&) = delete;
  // Stops the monitor, which closes the port, and raises nothing. Not from the monitor thread.
  ~SerialAgnet();

  // "COM1" when empty. Writing it while the port is open restarts the monitor on the new name.
  std::string PortName() const;
  void PortName(const std::string& value);
  // Writing either raises nothing. A port must be given: no port fails with
  // ArgumentNullException.
  std::shared_ptr<platform::serial::SerialPort> Serial() const;
  void Serial(std::shared_ptr<platform::serial::SerialPort> value);
  bool IsConnection() const;
  void IsConnection(bool value);

  // Starts the monitor unless it runs; true also when it already ran. False when the thread
  // cannot be started.
  bool ConnectionSerial();
  // Stops the monitor, waiting for its current pass (an open attempt and a 2500 ms sleep), and
  // then raises SerialConnectionChanged with false if the port was connected. Not from a
  // subscriber of a connection event the monitor raises; a weight or code subscriber may.
  void DisConnectionSerial();
  // Closes the port; a running monitor reports the loss and reopens it at its next pass.
  void DisConnection();

  AtomicEvent<SerialAgnet, SerialConnectionChangedEvent> SerialConnectionChanged;
  AtomicEvent<SerialAgnet, DataReceiveEvent> DataReceive;
  AtomicEvent<SerialAgnet, ScannerDataReceiveEvent> ScannerDataReceive;

 private:
  friend struct SerialAgnetTestAccess;

  bool Connection();
  void OnPortNameChanged();
  void WorkSerial();
  void CheckOpenPort();
  void Serial_DataReceived(platform::serial::SerialPort& sender,
                           const platform::serial::SerialDataReceivedEventArgs& e);
  void DataTransfer(const std::string& data);

  std::string portName;
  std::thread serialOpenCheckThread;
  std::atomic<bool> isSerialOpenCheckThread{false};
  std::atomic<std::shared_ptr<platform::serial::SerialPort>> serial;
  std::atomic<bool> isConnection{false};

  std::chrono::milliseconds passInterval{2500};  // the monitor's sleep after each pass
  // The port the constructor subscribed to, left again at destruction.
  std::shared_ptr<platform::serial::SerialPort> subscribedPort;
  std::uint64_t subscription = 0;
};

}  // namespace MelvatroKiosk::Serial
