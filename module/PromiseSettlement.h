#pragma once
// How a promise method hands its outcome to JavaScript.

#include <asio/awaitable.hpp>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk {

// The host's error object for a failure: "code" (the result code as decimal text, or
// "EUNSPECIFIED" for 0), "message" (or "Error not specified."), "userInfo" (null) and
// "nativeStackWindows" (the trace text, or empty), in that order.
nlohmann::ordered_json MakeErrorObject(std::exception_ptr failure);

// Calls `start` on the calling thread and runs the operation it returns. When the operation
// has finished, a work item of its own on the default worker pool writes [text] and resolves,
// or writes [error object] and rejects. A failure of `start` itself is settled the same way:
// nothing leaves this function but the return.
void SettleWhenDone(const std::function<asio::awaitable<std::string>()>& start,
                    platform::react::IJSValueWriterPtr writer,
                    platform::react::MethodResultCallback resolve,
                    platform::react::MethodResultCallback reject);

}  // namespace MelvatroKiosk
