#include "platform/pickers/FileOpenPicker.h"

#include <atomic>

#include "platform/pickers/PickerCommand.h"
#include "platform/system/Errors.h"
#include "platform/system/ProcessOption.h"

namespace platform::pickers {

namespace {

std::atomic<bool> pickerOpen{false};

system::ProcessOption<std::vector<std::string>>& ConfiguredCommand() {
  static system::ProcessOption<std::vector<std::string>> command{{"zenity", "--file-selection"}};
  return command;
}

class OpenPicker {
 public:
  OpenPicker() {
    // Tests and sets in one step, so of two simultaneous picks only one sees false. The loser
    // throws before it is constructed, so its destructor never clears the winner's flag.
    if (pickerOpen.exchange(true)) {
      throw system::InvalidOperationException("Another file picker is already open.");
    }
  }
  ~OpenPicker() { pickerOpen = false; }
  OpenPicker(const OpenPicker&) = delete;
  OpenPicker& operator=(const OpenPicker&) = delete;
};

}  // namespace

void SetPickerCommand(std::vector<std::string> command) {
  ConfiguredCommand().Set(std::move(command));
}

FileOpenPicker::FileOpenPicker() : FileOpenPicker(ConfiguredCommand().Get()) {}

FileOpenPicker::FileOpenPicker(std::vector<std::string> command) : command_(std::move(command)) {}

asio::awaitable<std::shared_ptr<StorageFile>> FileOpenPicker::PickSingleFileAsync() {
  const OpenPicker open;
  const auto path = co_await RunPickerCommand(command_);
  if (!path) co_return nullptr;
  co_return StorageFile::GetFileFromPath(*path);
}

}  // namespace platform::pickers
