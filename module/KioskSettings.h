#pragma once
// The kiosk's own settings that the module uses, read here alone from the settings of the
// process (platform/config). Each is read when asked for.

#include <optional>
#include <string>

namespace MelvatroKiosk::KioskSettings {

// ocr.endpoint and ocr.secret (or MELVATRO_OCR_SECRET); the empty text when absent.
std::string OcrEndpoint();
std::string OcrSecret();
// upload.host: host[:port] of the upload endpoint.
std::optional<std::string> UploadHost();

}  // namespace MelvatroKiosk::KioskSettings
