#pragma once
// The program's command line:
//   melvatro-kiosk [--config FILE] [--bundle-dir DIR] [--help] [LAUNCH ARGUMENTS...]
// Options come first ("--opt VALUE" or "--opt=VALUE"); the first other argument, or what
// follows "--", starts the launch arguments, which are taken as they stand.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::config {

// A command line that cannot be parsed; the message says why, without the program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  std::optional<std::string> configFile;  // --config
  std::optional<std::string> bundleDir;   // --bundle-dir
  bool help = false;                      // --help or -h
  std::vector<std::string> launchArguments;

  // The launch's Arguments: the launch arguments joined by single spaces ("" when none).
  std::string LaunchArguments() const;

  // `arguments` without the program's name. Fails with UsageError.
  static CommandLine Parse(const std::vector<std::string>& arguments);
};

}  // namespace platform::config
