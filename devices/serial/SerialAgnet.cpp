#include "devices/serial/SerialAgnet.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "devices/serial/NumberFormat.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk::Serial {

namespace {

using platform::serial::SerialPort;
using platform::system::Decimal;

constexpr const char* kDefaultPort = "COM1";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The line is ASCII, so ASCII white space and letters are all there is to trim and upper-case.
std::string Trim(const std::string& text) {
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const auto first = std::find_if_not(text.begin(), text.end(), white);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), white).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string ToUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Every occurrence, left to right, in one pass.
std::string RemoveAll(const std::string& text, const std::string& part) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(part, from)) != std::string::npos; from = at + part.size()) {
    result.append(text, from, at - from);
  }
  result.append(text, from);
  return result;
}

}  // namespace

SerialAgnet::SerialAgnet(const std::string& port, std::int32_t baud, const std::string& /*type*/) {
  PortName(port);
  IsConnection(false);
  auto created = std::make_shared<SerialPort>();
  serial = created;
  created->PortName(PortName());
  created->BaudRate(baud);
  created->DataBits(8);
  created->StopBits(platform::serial::StopBits::One);
  created->Parity(platform::serial::Parity::None);
  created->RtsEnable(true);
  created->ReadTimeout(1000);
  created->WriteTimeout(5000);
  subscription = created->AddDataReceived(
      [this](SerialPort& sender, const platform::serial::SerialDataReceivedEventArgs& e) {
        Serial_DataReceived(sender, e);
      });
  subscribedPort = std::move(created);
  isSerialOpenCheckThread = false;
}

SerialAgnet::~SerialAgnet() {
  isSerialOpenCheckThread = false;
  if (serialOpenCheckThread.joinable()) serialOpenCheckThread.join();
  subscribedPort->RemoveDataReceived(subscription);
}

std::string SerialAgnet::PortName() const {
  return portName.empty() ? kDefaultPort : portName;
}

void SerialAgnet::PortName(const std::string& value) {
  portName = value.empty() ? kDefaultPort : value;
  OnPortNameChanged();
}

std::shared_ptr<SerialPort> SerialAgnet::Serial() const {
  return serial.load();
}

void SerialAgnet::Serial(std::shared_ptr<SerialPort> value) {
  // Every pass of the monitor uses the port: without one it could only crash.
  if (!value) throw platform::system::ArgumentNullException("value");
  serial = std::move(value);
}

bool SerialAgnet::IsConnection() const {
  return isConnection;
}

void SerialAgnet::IsConnection(bool value) {
  isConnection = value;
}

bool SerialAgnet::ConnectionSerial() {
  try {
    if (!isSerialOpenCheckThread) {
      // A monitor stopped from its own thread was not waited for; it ends at its next test.
      if (serialOpenCheckThread.joinable()) serialOpenCheckThread.join();
      isSerialOpenCheckThread = true;
      serialOpenCheckThread = std::thread(&SerialAgnet::WorkSerial, this);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void SerialAgnet::DisConnectionSerial() {
  try {
    isSerialOpenCheckThread = false;
    if (serialOpenCheckThread.joinable()) serialOpenCheckThread.join();
  } catch (...) {
    // Waiting for the monitor from its own thread fails; the monitor still ends.
  }
  if (isConnection.exchange(false)) SerialConnectionChanged.Raise(*this, false);
}

void SerialAgnet::DisConnection() {
  try {
    Serial()->Close();
  } catch (...) {
  }
}

bool SerialAgnet::Connection() {
  try {
    const auto port = Serial();
    port->Open();
    if (!port->IsOpen()) return false;
    isConnection = true;
    SerialConnectionChanged.Raise(*this, true);
    return true;
  } catch (...) {
    return false;
  }
}

void SerialAgnet::OnPortNameChanged() {
  const auto port = Serial();
  if (!port) return;
  if (port->IsOpen()) {
    DisConnectionSerial();
    Serial()->PortName(PortName());
    ConnectionSerial();
  } else {
    port->PortName(PortName());
  }
}

void SerialAgnet::WorkSerial() {
  while (isSerialOpenCheckThread) {
    if (Serial()->IsOpen()) {
      CheckOpenPort();
    } else {
      if (isConnection.exchange(false)) {
        try {
          SerialConnectionChanged.Raise(*this, false);
        } catch (...) {
          // A failing subscriber must not end the monitor, and with it the process.
        }
      }
      Connection();
    }
    std::this_thread::sleep_for(passInterval);
  }
  isSerialOpenCheckThread = false;
  DisConnection();
}

// The open-port pass. A port whose device has gone (a USB adapter pulled out) is closed here,
// so that the next pass reports the loss and tries to open it again. A device that hung up is
// gone even when its name is back within the pass (a link under /dev/serial/by-id re-pointed
// at the re-plugged adapter). A device missing from the system's list may still exist (a
// pseudo-terminal, such a link): only one that no longer exists counts as gone.
void SerialAgnet::CheckOpenPort() {
  const auto port = Serial();
  const std::string device = SerialPort::DevicePath(port->PortName());
  bool listed = false;
  try {
    const std::vector<std::string> names = SerialPort::GetPortNames();
    listed = std::find(names.begin(), names.end(), device) != names.end();
  } catch (...) {
    // The list is only a shortcut; the device itself decides.
  }
  std::error_code error;
  const bool missing = !listed && !std::filesystem::exists(device, error) && !error;
  if (port->HungUp() || missing) DisConnection();
}

// Reads neither argument: the line comes from the agent's current port.
void SerialAgnet::Serial_DataReceived(platform::serial::SerialPort& /*sender*/,
                                      const platform::serial::SerialDataReceivedEventArgs& /*e*/) {
  try {
    DataTransfer(Serial()->ReadLine());
  } catch (...) {
  }
}

void SerialAgnet::DataTransfer(const std::string& data) {
  try {
    if (data.find("Weight") != std::string::npos) {
      const std::vector<std::string> fields = Split(data, ':');
      if (fields.size() < 2) return;
      const std::string number = RemoveAll(ToUpper(Trim(fields[1])), "KG");
      const NumberFormat format = NumberFormat::Current();
      const Decimal weight = format.ParseDecimal(number).value_or(Decimal());
      DataReceive.Raise(*this, weight, std::string("Kg"));
      std::cout << format.Format(weight) << std::endl;
      return;
    }

    const std::string& bytes = data;  // already ASCII, so its UTF-8 bytes are its characters
    std::size_t end = std::string::npos;
    std::size_t start = std::string::npos;
    for (std::size_t i = bytes.size(); i-- > 0;) {
      if (bytes[i] == '\r') {
        end = i;
      } else if (bytes[i] == '\x02') {
        start = i;
      }
      if (end != std::string::npos && start != std::string::npos) break;
    }
    if (end == std::string::npos || start == std::string::npos || start > end) return;
    ScannerDataReceive.Raise(*this, bytes.substr(start + 1, end - start - 1));
  } catch (...) {
  }
}

}  // namespace MelvatroKiosk::Serial
