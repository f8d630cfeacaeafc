/*
 * Plays a HID bus in memory: boards sit in a vector, and a board's index is the key that ids,
 * connections and the recording queries share. FindAll turns matching indexes into ids, Open turns
 * an id back into an index, and the connection it returns passes sends and its own closing back to
 * the backend. One mutex guards the boards and the misbehaviour switches, so tests may change or
 * read them while devices are in use.
 */
#include "platform/hid/InMemoryHidBackend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/system/Errors.h"

namespace platform::hid {

namespace {

constexpr std::string_view kIdPrefix = "memory:";

// Separates bytes with single spaces and leaves none at the ends: the bytes 0x00, 0xFF, 0x03 give
// "00 FF 03", and an empty report gives an empty line.
std::string HexLine(const Buffer& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line;
  for (const std::uint8_t byte : data) {
    if (!line.empty()) line += ' ';
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0x0F];
  }
  return line;
}

void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream file(path, std::ios::app);
  file << line << '\n';
  // Flushing before the check makes a failed write show up here instead of being lost in the
  // destructor.
  file.flush();
  if (!file) {
    throw system::IOException("Could not append the feature report to " + path + ": " +
                              std::strerror(errno));
  }
}

}  // namespace

class InMemoryHidBackend::Connection final : public HidConnection {
 public:
  Connection(std::shared_ptr<InMemoryHidBackend> backend, std::size_t board)
      : backend_(std::move(backend)), board_(board) {}
  // The body runs before backend_ is released, so the backend and its mutex outlive the lock taken
  // in Closed.
  ~Connection() override { backend_->Closed(board_); }

  std::uint32_t SendFeatureReport(const Buffer& data) override {
    return backend_->Send(board_, data);
  }

 private:
  std::shared_ptr<InMemoryHidBackend> backend_;
  std::size_t board_;
};

std::size_t InMemoryHidBackend::AddBoard(SimulatedBoard board) {
  std::lock_guard lock(mutex_);
  boards_.push_back(Board{std::move(board), {}, 0, 0});
  // Boards are only ever appended, so an index stays valid for the backend's whole life.
  return boards_.size() - 1;
}

void InMemoryHidBackend::SetEnumeration(Enumeration mode) {
  std::lock_guard lock(mutex_);
  enumeration_ = mode;
}

void InMemoryHidBackend::SetOpening(Opening mode) {
  std::lock_guard lock(mutex_);
  opening_ = mode;
}

void InMemoryHidBackend::SetSendFails(bool fails) {
  std::lock_guard lock(mutex_);
  sendFails_ = fails;
}

void InMemoryHidBackend::SetSendCount(std::optional<std::uint32_t> count) {
  std::lock_guard lock(mutex_);
  sendCount_ = count;
}

std::vector<Buffer> InMemoryHidBackend::SentReports(std::size_t board) const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so later sends do not change it; an unknown index raises
  // std::out_of_range.
  return boards_.at(board).sent;
}

int InMemoryHidBackend::OpenCount(std::size_t board) const {
  std::lock_guard lock(mutex_);
  return boards_.at(board).opens;
}

int InMemoryHidBackend::OpenHandles(std::size_t board) const {
  std::lock_guard lock(mutex_);
  return boards_.at(board).openHandles;
}

std::string InMemoryHidBackend::IdOf(std::size_t board) {
  return std::string(kIdPrefix) + std::to_string(board);
}

std::optional<std::vector<std::string>> InMemoryHidBackend::FindAll(std::uint16_t usagePage,
                                                                    std::uint16_t usageId) {
  std::lock_guard lock(mutex_);
  switch (enumeration_) {
    case Enumeration::NoCollection:
      return std::nullopt;
    case Enumeration::Fail:
      throw system::IOException("The simulated HID enumeration failed.");
    case Enumeration::Normal:
      break;
  }
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const auto& settings = boards_[i].settings;
    if (settings.usagePage == usagePage && settings.usage == usageId) ids.push_back(IdOf(i));
  }
  return ids;
}

std::unique_ptr<HidConnection> InMemoryHidBackend::Open(const std::string& deviceId,
                                                        FileAccessMode /*mode*/) {
  std::lock_guard lock(mutex_);
  switch (opening_) {
    case Opening::NoDevice:
      return nullptr;
    case Opening::Fail:
      throw system::IOException("The simulated HID device could not be opened.");
    case Opening::Normal:
      break;
  }
  std::size_t board = 0;
  const std::string_view id = deviceId;
  if (!id.starts_with(kIdPrefix)) return nullptr;
  try {
    // "memory:0" gives board 0; "memory:" or "memory:x" makes stoul throw, which counts as no such
    // device.
    board = std::stoul(std::string(id.substr(kIdPrefix.size())));
  } catch (const std::exception&) {
    return nullptr;
  }
  if (board >= boards_.size()) return nullptr;
  ++boards_[board].opens;
  ++boards_[board].openHandles;
  // shared_from_this needs a shared_ptr that already owns the backend; without one it throws
  // std::bad_weak_ptr.
  return std::make_unique<Connection>(shared_from_this(), board);
}

std::uint32_t InMemoryHidBackend::Send(std::size_t board, const Buffer& data) {
  std::lock_guard lock(mutex_);
  if (sendFails_) throw system::IOException("The simulated HID device failed to send.");
  auto& target = boards_.at(board);
  // The file comes first: if appending throws, the report is not recorded in `sent` either.
  if (target.settings.reportFile) AppendLine(*target.settings.reportFile, HexLine(data));
  target.sent.push_back(data);
  // The override changes only the reported count; the full data has been recorded. With a count of
  // 3, a 9-byte report returns 3.
  return sendCount_.value_or(static_cast<std::uint32_t>(data.size()));
}

void InMemoryHidBackend::Closed(std::size_t board) {
  std::lock_guard lock(mutex_);
  --boards_.at(board).openHandles;
}

}  // namespace platform::hid
