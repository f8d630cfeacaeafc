#pragma once
// The host-to-JavaScript half of an instance's channel, shared by everything that may write
// to it from any thread (event emitters, promise settlements), and closed when the instance
// stops so that late writers write nothing.

#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/react/JSRuntime.h"

namespace platform::react {

class MessageChannel {
 public:
  explicit MessageChannel(JSRuntime& runtime) : runtime_(&runtime) {}

  // Hands one message on; invalid UTF-8 in its texts becomes U+FFFD.
  void Send(nlohmann::ordered_json message);
  void Close();

 private:
  std::mutex mutex_;
  JSRuntime* runtime_;
};

}  // namespace platform::react
