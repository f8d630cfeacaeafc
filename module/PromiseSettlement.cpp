#include "module/PromiseSettlement.h"

#include <errno.h>  // program_invocation_short_name

#include <asio/co_spawn.hpp>
#include <asio/defer.hpp>
#include <iostream>
#include <memory>

#include "platform/react/JSValueArgs.h"
#include "platform/react/ReactError.h"
#include "platform/system/WorkerPool.h"

namespace MelvatroKiosk {

namespace {

using platform::react::IJSValueWriterPtr;
using platform::react::MethodResultCallback;

// One settlement, as a work item of its own on `pool`, a thread of the default worker pool.
void Settle(const asio::any_io_executor& pool, std::exception_ptr failure, std::string text,
            IJSValueWriterPtr writer, MethodResultCallback resolve, MethodResultCallback reject) {
  asio::defer(pool, [=, text = std::move(text)] {
    // A failure escaping a pool thread would end the process.
    try {
      if (failure) {
        platform::react::RejectWithError(writer, reject,
                                         platform::react::ReactError::From(failure));
      } else {
        platform::react::WriteArgs(*writer, text);
        resolve(writer);
      }
    } catch (const std::exception& error) {
      std::cerr << program_invocation_short_name << ": settling a promise failed: " << error.what()
                << std::endl;
    }
  });
}

}  // namespace

void SettleWhenDone(const std::function<asio::awaitable<std::string>()>& start,
                    IJSValueWriterPtr writer, MethodResultCallback resolve,
                    MethodResultCallback reject) {
  // The operation runs on one pool thread, and its settlement follows it there.
  const auto pool = platform::system::DefaultWorkerPool().Executor();
  try {
    asio::co_spawn(pool, start(), [=](std::exception_ptr failure, std::string text) {
      Settle(pool, failure, std::move(text), writer, resolve, reject);
    });
  } catch (...) {
    Settle(pool, std::current_exception(), {}, writer, resolve, reject);
  }
}

}  // namespace MelvatroKiosk
