/*
 * Turns a message into one line before taking the lock, then hands it over under the lock, so no
 * Send reaches the runtime once Close has returned.
 */
#include "platform/react/MessageChannel.h"

namespace platform::react {

void MessageChannel::Send(const nlohmann::ordered_json& message) {
  auto line = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  if (runtime_) runtime_->Send(std::move(line));
}

void MessageChannel::Close() {
  std::lock_guard lock(mutex_);
  runtime_ = nullptr;
}

}  // namespace platform::react
