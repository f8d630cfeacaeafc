#pragma once
// How a promise method hands its outcome to JavaScript.

#include <asio/awaitable.hpp>
#include <functional>
#include <string>

#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk {

// Calls `start` on the calling thread and runs the operation it returns. When the operation
// has finished, a work item of its own on the default worker pool writes [text] and resolves,
// or writes [the host's error object] and rejects. A failure of `start` itself is settled the
// same way: nothing leaves this function but the return.
void SettleWhenDone(const std::function<asio::awaitable<std::string>()>& start,
                    platform::react::IJSValueWriterPtr writer,
                    platform::react::MethodResultCallback resolve,
                    platform::react::MethodResultCallback reject);

}  // namespace MelvatroKiosk
