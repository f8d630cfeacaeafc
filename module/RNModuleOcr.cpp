#include "module/RNModule.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {

// OCR of a picked image is not built yet; the posted work says so on stderr.
void RNModule::GetFile() {
  PostToMainView([](RNModule&) {
    throw platform::system::InvalidOperationException("\"file\" is not available yet.");
  });
}

}  // namespace MelvatroKiosk
