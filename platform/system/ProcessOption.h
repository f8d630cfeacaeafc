#pragma once
// A facility's option for the whole process (the picker command, the companion command): set
// by the launcher before the facility is first used, read by the facility each time it needs
// it. Any thread.

#include <mutex>
#include <utility>

namespace platform::system {

template <typename T>
class ProcessOption {
 public:
  explicit ProcessOption(T initial) : value_(std::move(initial)) {}
  ProcessOption(const ProcessOption&) = delete;
  ProcessOption& operator=(const ProcessOption&) = delete;

  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace platform::system
