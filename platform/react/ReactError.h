#pragma once
// The host's error object for a rejected promise, with its properties in this order:
//   "code"                the failure's result code as signed decimal text, "EUNSPECIFIED" for 0
//   "message"             the failure's message, "Error not specified." when it has none
//   "userInfo"            null
//   "nativeStackWindows"  the failure's stack-trace text, empty when it has none
// On the JavaScript side the promise rejects with an Error carrying these properties.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/react/JSValue.h"
#include "platform/react/ReactPackage.h"

namespace platform::react {

struct ReactError {
  std::int32_t code = 0;
  std::string message;
  std::string stackTrace;

  // From a failure: platform::system::Exception gives its code and trace; any other
  // std::exception its message only; anything else nothing.
  static ReactError From(std::exception_ptr failure);
};

void WriteValue(IJSValueWriter& writer, const ReactError& error);

// Writes [error object] into `writer` and calls `reject` with it.
void RejectWithError(const IJSValueWriterPtr& writer, const MethodResultCallback& reject,
                     const ReactError& error);

}  // namespace platform::react
