#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/HidBackend.h"

namespace platform::hid {

struct SimulatedBoard {
  std::uint16_t usagePage = 0xFF00;
  std::uint16_t usage = 0x0001;
  std::uint16_t vendorId = 0x16C0;
  std::uint16_t productId = 0x05DF;
  // When set, every feature report sent to the board is also appended to this file as one line
  // of upper-case hex bytes ("00 FF 03 00 00 00 00 00 00").
  std::optional<std::string> reportFile{};
};

// Simulated boards, listed in the order they were added, that record every feature report
// sent to them. Switches make each step misbehave the ways a real bus can. Make it with
// std::make_shared: the devices it opens keep it alive.
class InMemoryHidBackend final : public HidBackend,
                                 public std::enable_shared_from_this<InMemoryHidBackend> {
 public:
  enum class Enumeration { Normal, NoCollection, Fail };
  enum class Opening { Normal, NoDevice, Fail };

  // Returns the board's index.
  std::size_t AddBoard(SimulatedBoard board);

  void SetEnumeration(Enumeration mode);
  void SetOpening(Opening mode);
  void SetSendFails(bool fails);
  // The count every send reports; by default the size of the data sent.
  void SetSendCount(std::optional<std::uint32_t> count);

  std::vector<Buffer> SentReports(std::size_t board) const;
  int OpenCount(std::size_t board) const;    // opens that yielded a device
  int OpenHandles(std::size_t board) const;  // of those, not closed yet
  static std::string IdOf(std::size_t board);

  std::optional<std::vector<std::string>> FindAll(std::uint16_t usagePage,
                                                  std::uint16_t usageId) override;
  std::unique_ptr<HidConnection> Open(const std::string& deviceId, FileAccessMode mode) override;

 private:
  class Connection;
  struct Board {
    SimulatedBoard settings;
    std::vector<Buffer> sent;
    int opens = 0;
    int openHandles = 0;
  };

  std::uint32_t Send(std::size_t board, const Buffer& data);
  void Closed(std::size_t board);

  mutable std::mutex mutex_;
  std::vector<Board> boards_;
  Enumeration enumeration_ = Enumeration::Normal;
  Opening opening_ = Opening::Normal;
  bool sendFails_ = false;
  std::optional<std::uint32_t> sendCount_;
};

}  // namespace platform::hid
