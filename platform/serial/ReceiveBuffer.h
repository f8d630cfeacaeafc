#pragma once
// The bytes a serial port has received and not yet read. What follows the last line end is
// kept up to a cap: a device that never ends its line cannot make it grow without bound, and
// beyond the cap the oldest of those bytes are dropped. Whole lines are never dropped. Every
// search resumes where the one before stopped, so each byte is searched about once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::serial {

class ReceiveBuffer {
 public:
  // cap: the most bytes kept after the last line end; newLine must not be empty.
  ReceiveBuffer(std::size_t cap, std::string newLine);

  // A new line end applies the cap anew.
  void NewLine(std::string newLine);
  void Append(std::string_view bytes);
  // The bytes before the first delimiter, taken out together with it; none while no delimiter
  // is in. The delimiter must not be empty.
  std::optional<std::string> TakeTo(std::string_view delimiter);
  // Whether a whole line, up to a line end, is in.
  bool HasLine() const { return lineEnd_ > 0; }
  std::size_t Size() const { return bytes_.size(); }
  void Clear();

 private:
  void FindLineEnds();
  void Drop(std::size_t from, std::size_t count);

  std::size_t cap_;
  std::string newLine_;
  std::string bytes_;
  std::size_t lineEnd_ = 0;       // just after the last line end; none lies beyond it
  std::size_t lineScanFrom_ = 0;  // no line end begins between lineEnd_ and here
  std::string delimiter_;         // of the last search that found nothing
  std::size_t searchFrom_ = 0;    // no delimiter begins before this
};

}  // namespace platform::serial
