#pragma once

#include <memory>
#include <string>

#include "platform/react/JSValue.h"

namespace platform::react {

class IReactContext {
 public:
  virtual ~IReactContext() = default;
  // Delivers one event to the JavaScript listeners of `eventName` on `eventEmitterName`; the
  // value is what `paramsArgWriter` writes, called once before EmitJSEvent returns. Callable from
  // any thread; events keep the order in which they were emitted.
  virtual void EmitJSEvent(const std::string& eventEmitterName, const std::string& eventName,
                           const JSValueArgWriter& paramsArgWriter) = 0;
};

using IReactContextPtr = std::shared_ptr<IReactContext>;

}  // namespace platform::react
