#include "platform/react/ReactContext.h"

#include "platform/react/JsonJSValue.h"

namespace platform::react {

void ReactContext::EmitJSEvent(const std::string& eventEmitterName, const std::string& eventName,
                               const JSValueArgWriter& paramsArgWriter) {
  JsonJSValueWriter writer;
  if (paramsArgWriter) paramsArgWriter(writer);
  channel_->Send({{"type", "event"},
                  {"emitter", eventEmitterName},
                  {"name", eventName},
                  {"value", writer.TakeValue()}});
}

}  // namespace platform::react
