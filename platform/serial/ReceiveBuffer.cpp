#include "platform/serial/ReceiveBuffer.h"

#include <algorithm>
#include <utility>

namespace platform::serial {

namespace {

// Where a search that found nothing resumes: a delimiter may still begin in the last bytes.
std::size_t ResumePoint(std::size_t size, std::size_t delimiterSize) {
  return size - std::min(size, delimiterSize - 1);
}

}  // namespace

ReceiveBuffer::ReceiveBuffer(std::size_t cap, std::string newLine)
    : cap_(cap), newLine_(std::move(newLine)) {}

void ReceiveBuffer::NewLine(std::string newLine) {
  newLine_ = std::move(newLine);
  lineEnd_ = 0;
  lineScanFrom_ = 0;
  FindLineEnds();
}

void ReceiveBuffer::Append(std::string_view bytes) {
  bytes_.append(bytes);
  FindLineEnds();
}

std::optional<std::string> ReceiveBuffer::TakeTo(std::string_view delimiter) {
  if (delimiter != delimiter_) {
    delimiter_ = delimiter;
    searchFrom_ = 0;
  }
  const std::size_t at = bytes_.find(delimiter, searchFrom_);
  if (at == std::string::npos) {
    searchFrom_ = std::max(searchFrom_, ResumePoint(bytes_.size(), delimiter.size()));
    return std::nullopt;
  }
  std::string taken = bytes_.substr(0, at);
  const std::size_t used = at + delimiter.size();
  bytes_.erase(0, used);
  searchFrom_ = 0;
  if (lineEnd_ >= used + newLine_.size()) {
    lineEnd_ -= used;
    lineScanFrom_ -= used;
  } else {
    // The last line end was taken, or cut by another delimiter: look again at what is left.
    lineScanFrom_ = lineEnd_ <= used && lineScanFrom_ > used ? lineScanFrom_ - used : 0;
    lineEnd_ = 0;
    FindLineEnds();
  }
  return taken;
}

void ReceiveBuffer::Clear() {
  bytes_.clear();
  lineEnd_ = 0;
  lineScanFrom_ = 0;
  delimiter_.clear();
  searchFrom_ = 0;
}

void ReceiveBuffer::FindLineEnds() {
  const std::size_t n = newLine_.size();
  for (std::size_t at = bytes_.find(newLine_, lineScanFrom_); at != std::string::npos;
       at = bytes_.find(newLine_, at + n)) {
    lineEnd_ = at + n;
  }
  lineScanFrom_ = std::max(lineEnd_, ResumePoint(bytes_.size(), n));
  const std::size_t unended = bytes_.size() - lineEnd_;
  if (unended > cap_) Drop(lineEnd_, unended - cap_);
}

void ReceiveBuffer::Drop(std::size_t from, std::size_t count) {
  bytes_.erase(from, count);
  lineScanFrom_ = lineScanFrom_ >= from + count ? lineScanFrom_ - count : from;
  if (searchFrom_ <= from) return;
  if (from == 0) {
    searchFrom_ = searchFrom_ >= count ? searchFrom_ - count : 0;
  } else {
    // Whole lines lie ahead, and the bytes on both sides of the gap now meet: a delimiter
    // other than the line end may begin just before it.
    searchFrom_ = from - std::min(from, delimiter_.size() - 1);
  }
}

}  // namespace platform::serial
