#pragma once
// Lets the user pick one file. The dialog is the configured command picker.command (default
// zenity --file-selection), which prints the picked path; exit status 1 with no output is a
// cancel. One picker may be open at a time in the process.

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/pickers/StorageFile.h"

namespace platform::pickers {

enum class PickerViewMode { List = 0, Thumbnail = 1 };

class FileOpenPicker {
 public:
  // Runs picker.command of the current settings.
  FileOpenPicker();
  // Runs `command`: program, then its arguments.
  explicit FileOpenPicker(std::vector<std::string> command);

  // Kept for the dialog's sake; the command chooses how it shows files.
  PickerViewMode ViewMode() const noexcept { return viewMode_; }
  void ViewMode(PickerViewMode mode) noexcept { viewMode_ = mode; }
  // Extensions such as ".png", or "*" for every file type. Kept for the dialog's sake.
  std::vector<std::string>& FileTypeFilter() noexcept { return fileTypeFilter_; }

  // Completes with the picked file, or with none when the user cancelled. The command runs
  // on a thread of its own; the awaiting coroutine resumes on its own executor. Fails with
  // an InvalidOperationException while another picker is open or when the command fails
  // (see RunPickerCommand), and with an IOException when the printed path is no regular file.
  asio::awaitable<std::shared_ptr<StorageFile>> PickSingleFileAsync();

 private:
  std::vector<std::string> command_;
  PickerViewMode viewMode_ = PickerViewMode::List;
  std::vector<std::string> fileTypeFilter_;
};

}  // namespace platform::pickers
