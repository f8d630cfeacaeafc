#include "platform/react/MessageChannel.h"

namespace platform::react {

void MessageChannel::Send(nlohmann::ordered_json message) {
  std::lock_guard lock(mutex_);
  if (runtime_) runtime_->Send(std::move(message));
}

void MessageChannel::Close() {
  std::lock_guard lock(mutex_);
  runtime_ = nullptr;
}

}  // namespace platform::react
