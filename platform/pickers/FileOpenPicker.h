#pragma once
// Lets the user pick one file. The dialog is a command (picker.command; default
// zenity --file-selection) that prints the picked path; exit status 1 with no output is a
// cancel. One picker may be open at a time in the process.

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/pickers/StorageFile.h"

namespace platform::pickers {

// The command that FileOpenPicker() runs, for the whole process: program, then arguments. The
// program sets it at start, before the first pick.
void SetPickerCommand(std::vector<std::string> command);

enum class PickerViewMode { List = 0, Thumbnail = 1 };

class FileOpenPicker {
 public:
  // Runs the process's picker command (SetPickerCommand).
  FileOpenPicker();
  // Runs `command`: program, then its arguments.
  explicit FileOpenPicker(std::vector<std::string> command);

  // Kept for the dialog's sake; the command chooses how it shows files.
  PickerViewMode ViewMode() const noexcept { return viewMode_; }
  void ViewMode(PickerViewMode mode) noexcept { viewMode_ = mode; }
  // Extensions such as ".png", or "*" for every file type. Kept for the dialog's sake.
  std::vector<std::string>& FileTypeFilter() noexcept { return fileTypeFilter_; }

  // Completes with the picked file, or with none when the user cancelled. The command is
  // awaited on the awaiting coroutine's executor; no thread waits for it. Fails with
  // an InvalidOperationException while another picker is open or when the command fails
  // (see RunPickerCommand), and with an IOException when the printed path is no regular file.
  asio::awaitable<std::shared_ptr<StorageFile>> PickSingleFileAsync();

 private:
  std::vector<std::string> command_;
  PickerViewMode viewMode_ = PickerViewMode::List;
  std::vector<std::string> fileTypeFilter_;
};

}  // namespace platform::pickers
