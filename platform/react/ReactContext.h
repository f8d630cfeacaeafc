#pragma once

#include <memory>

#include "platform/react/IReactContext.h"
#include "platform/react/MessageChannel.h"

namespace platform::react {

// The context an instance hands to initializers: events go out on the instance's channel.
class ReactContext final : public IReactContext {
 public:
  explicit ReactContext(std::shared_ptr<MessageChannel> channel) : channel_(std::move(channel)) {}

  void EmitJSEvent(const std::string& eventEmitterName, const std::string& eventName,
                   const JSValueArgWriter& paramsArgWriter) override;

 private:
  std::shared_ptr<MessageChannel> channel_;
};

}  // namespace platform::react
