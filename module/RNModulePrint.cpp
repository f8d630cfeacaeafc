#include "module/RNModule.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {

// Tag printing is not built yet; the posted work says so on stderr.
void RNModule::Print(const OptionalTextList& /*coffeeIds*/) {
  PostToMainView([](RNModule&) {
    throw platform::system::InvalidOperationException("\"print\" is not available yet.");
  });
}

void RNModule::CheckPrint() {
  PostToMainView([](RNModule&) {
    throw platform::system::InvalidOperationException("\"checkPrint\" is not available yet.");
  });
}

}  // namespace MelvatroKiosk
