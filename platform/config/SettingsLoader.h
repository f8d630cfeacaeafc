#pragma once
// Reads the kiosk's settings: the defaults, over them the settings file (TOML), over that the
// environment (MELVATRO_OCR_SECRET), over that the command line.
//
// The file is the one named by --config, else $XDG_CONFIG_HOME/melvatro-kiosk/kiosk.toml
// (~/.config/melvatro-kiosk/kiosk.toml when XDG_CONFIG_HOME is unset). A missing default file
// means every setting keeps its default; a missing named file is an error.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/config/CommandLine.h"
#include "platform/config/Settings.h"

namespace platform::config {

// Settings that cannot be used. The message is one line naming the file (or the environment
// variable) and the key; it never holds the OCR secret.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The environment variable that may hold the OCR secret. Once the settings are read, the
// program removes it from its environment, so that no child process inherits the secret.
inline constexpr const char* kOcrSecretVariable = "MELVATRO_OCR_SECRET";

// An environment variable's value, or none when it is unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// The default settings file, or none when neither XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> DefaultSettingsFile(const Environment& environment);

// Fails with SettingsError. Each unknown key of the file is written to `warnings` as one line.
// `fileRead`, when given, receives the settings file that was read (none: defaults only).
Settings LoadSettings(const CommandLine& commandLine, const Environment& environment,
                      std::ostream& warnings, std::optional<std::string>* fileRead = nullptr);

}  // namespace platform::config
