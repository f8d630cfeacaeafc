#pragma once
// The kiosk's settings: what the settings file, the environment and the command line supply.
// Absent optional values stay absent; the feature that needs one fails by its own rule with a
// message naming the key.

#include <optional>
#include <string>
#include <vector>

namespace platform::config {

struct Settings {
  std::optional<std::string> bundleDir;       // host.bundle_dir / --bundle-dir
  std::string node = "node";                  // host.node
  std::optional<std::string> uploadHost;      // upload.host
  std::optional<std::string> ocrEndpoint;     // ocr.endpoint
  std::optional<std::string> ocrSecret;       // ocr.secret / MELVATRO_OCR_SECRET; never logged
  std::optional<std::string> tlsCaFile;       // tls.ca_file
  std::vector<std::string> companionCommand;  // companion.command; empty: none
  std::vector<std::string> pickerCommand{"zenity", "--file-selection"};  // picker.command
  std::string keysSource = "terminal";                                   // keys.source
  std::string relayBackend = "hidapi";                                   // relay.backend

  // The settings of this process, set once by the launcher before the application starts.
  // Defaults until then.
  static const Settings& Current();
  static void SetCurrent(Settings settings);
};

}  // namespace platform::config
