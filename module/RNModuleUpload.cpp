#include "module/RNModule.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {

// The item upload is not built yet: every call fails before its transfer, so the promise
// rejects with this message.
asio::awaitable<std::string> RNModule::Registrate(OptionalText /*access*/,
                                                  OptionalText /*coffeeInfo*/,
                                                  OptionalText /*base64Image*/) {
  throw platform::system::InvalidOperationException("\"registrate\" is not available yet.");
}

}  // namespace MelvatroKiosk
