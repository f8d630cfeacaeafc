#include "module/KioskSettings.h"

#include "platform/config/Settings.h"

namespace MelvatroKiosk::KioskSettings {

std::string OcrEndpoint() {
  return platform::config::Settings::Current().ocrEndpoint.value_or(std::string());
}

std::string OcrSecret() {
  return platform::config::Settings::Current().ocrSecret.value_or(std::string());
}

std::optional<std::string> UploadHost() {
  return platform::config::Settings::Current().uploadHost;
}

}  // namespace MelvatroKiosk::KioskSettings
