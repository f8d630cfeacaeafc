// The platform's launcher for the kiosk host: reads the command line and the settings,
// configures the platform, raises the launch and runs the program.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppResources.h"
#include "app/Program.h"
#include "platform/config/CommandLine.h"
#include "platform/config/Settings.h"
#include "platform/config/SettingsLoader.h"
#include "platform/hid/HidBackend.h"
#include "platform/http/HttpOptions.h"
#include "platform/launcher/FullTrustProcessLauncher.h"
#include "platform/pickers/FileOpenPicker.h"
#include "platform/react/HostOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

namespace {

// Kept apart from kHelp because it is printed alone after a bad option and ahead of the full text
// for --help.
constexpr const char* kUsage =
    "Usage: melvatro-kiosk [--config FILE] [--bundle-dir DIR] [--help] [LAUNCH ARGUMENTS...]\n";

constexpr const char* kHelp =
    R"(Runs the native host of the MelvatroKiosk coffee-item kiosk. It starts the kiosk's
JavaScript application (index.windows.bundle) under Node.js and gives it the native
module RNModule: USB relay board, keyboard-wedge barcode scanner, tag printer (print agent
on 127.0.0.1:50000), item upload and OCR. On every launch it also starts the companion
program, if one is set. It runs until the application calls "exit", or until SIGINT
(Ctrl-C), SIGTERM or SIGHUP, and then ends with exit status 0.

Options:
  --config FILE     read the settings from FILE; without it the default file is
                    $XDG_CONFIG_HOME/melvatro-kiosk/kiosk.toml (~/.config/melvatro-kiosk/kiosk.toml
                    when XDG_CONFIG_HOME is unset), and every setting keeps its default
                    when that file does not exist
  --bundle-dir DIR  look for index.windows.bundle in DIR (over host.bundle_dir)
  --help            show this help and exit
  --                end of the options
  LAUNCH ARGUMENTS  given to the application's launch, joined by single spaces

Settings file (TOML); every key may be left out:
  [host]      bundle_dir  directory holding index.windows.bundle (default: the directory
                          of the executable)
              node        the JavaScript runtime (default "node")
  [upload]    host        host[:port] of the upload endpoint
  [ocr]       endpoint    https:// URL of the OCR inference endpoint
              secret      the OCR service secret (the environment variable
                          MELVATRO_OCR_SECRET overrides it); never shown
  [tls]       ca_file     an extra trusted certificate authority (PEM file)
  [companion] command     companion program and arguments, as an array of strings, run
                          without a shell (default: none)
  [picker]    command     file picker printing the picked path (default
                          ["zenity", "--file-selection"])
  [keys]      source      "terminal" (default), "evdev:/dev/input/eventN" or "none"
  [relay]     backend     "hidapi" (default) or "simulated:PATH"
The command line goes over the environment, the environment over the file.

Exit status: 0 when the program ends normally, 1 on bad settings or a failed start,
2 on bad options.
)";

// Each line of `warnings`, as one line of the program's own on stderr.
void PrintWarnings(const std::string& warnings) {
  std::istringstream lines(warnings);
  for (std::string line; std::getline(lines, line);) {
    std::fprintf(stderr, "melvatro-kiosk: %s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe or socket whose reader is gone (a closed standard error, an ended
  // JavaScript runtime, a peer that hung up) fails with EPIPE, which every writer handles,
  // instead of ending the kiosk.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  platform::config::CommandLine commandLine;
  try {
    commandLine = platform::config::CommandLine::Parse(arguments);
  } catch (const platform::config::UsageError& e) {
    std::fprintf(stderr, "melvatro-kiosk: %s\n%sTry 'melvatro-kiosk --help' for more.\n", e.what(),
                 kUsage);
    return 2;
  }
  if (commandLine.help) {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }

  platform::config::Settings settings;
  std::optional<std::string> settingsFile;
  std::ostringstream warnings;
  try {
    settings = platform::config::LoadSettings(commandLine, platform::config::ProcessEnvironment,
                                              warnings, &settingsFile);
  } catch (const platform::config::SettingsError& e) {
    PrintWarnings(warnings.str());
    std::fprintf(stderr, "melvatro-kiosk: %s\n", e.what());
    return 1;
  }
  PrintWarnings(warnings.str());
  // The host alone uses the secret: no child (the JavaScript runtime, the companion, the
  // picker) inherits it. No other thread runs yet to read the environment meanwhile.
  unsetenv(platform::config::kOcrSecretVariable);
  // The kiosk's own settings (the upload host, the OCR endpoint and secret), for the module.
  platform::config::Settings::SetCurrent(settings);

  // Platform configuration: each facility takes its part of the settings here.
  const platform::react::HostOptions hostOptions{settings.bundleDir, settings.node};
  platform::react::SetHostOptions(hostOptions);
  platform::http::SetExtraCaFile(settings.tlsCaFile);
  platform::launcher::SetCompanionCommand(settings.companionCommand);
  platform::pickers::SetPickerCommand(settings.pickerCommand);
  platform::ui::keyboard::SetSource(settings.keysSource);
  try {
    platform::hid::SelectBackend(settings.relayBackend);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "melvatro-kiosk: relay.backend: %s\n", e.what());
    return 1;
  }

  MelvatroKiosk::RegisterAppResources();
  platform::ui::Application::RaiseLaunch(commandLine.LaunchArguments());

  std::fprintf(stderr,
               "melvatro-kiosk: host configured: settings %s, bundle directory %s, keys %s, "
               "companion %s; Ctrl-C ends it\n",
               settingsFile ? settingsFile->c_str() : "defaults (no settings file)",
               hostOptions.BundleDirectory().c_str(),
               platform::ui::keyboard::DescribeSource().c_str(),
               settings.companionCommand.empty() ? "none" : settings.companionCommand[0].c_str());
  std::fflush(stderr);

  try {
    MelvatroKiosk::Program::Main(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "melvatro-kiosk: start-up failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
