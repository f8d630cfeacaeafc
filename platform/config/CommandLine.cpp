/*
 * Splits the program's arguments into its own options and the launch arguments that follow them.
 * Parse walks the list with one shared index, which moves on when an option takes its value from
 * the next argument, and stops at the first argument that is not an option.
 */
#include "platform/config/CommandLine.h"

#include <string_view>

namespace platform::config {

std::string CommandLine::LaunchArguments() const {
  std::string joined;
  for (std::size_t i = 0; i < launchArguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += launchArguments[i];
  }
  return joined;
}

CommandLine CommandLine::Parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::size_t at = 0;
  // Takes the value of an option that needs one, from "--opt=VALUE" or the next argument.
  const auto value = [&](std::string_view option, std::string_view argument) {
    std::string given;
    if (argument.size() > option.size()) {
      // Skips the option and its "=": for "--config=a.toml" the value starts at index 9.
      // "--config=" leaves an empty value and fails below.
      given = argument.substr(option.size() + 1);
    } else if (at + 1 < arguments.size()) {
      // Advancing the shared index keeps the main loop from reading the value as an argument of
      // its own.
      given = arguments[++at];
    }
    if (given.empty()) throw UsageError("option " + std::string(option) + " needs a value");
    return given;
  };
  for (; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    const auto is = [&](std::string_view option) {
      return argument == option ||
             (argument.starts_with(option) && argument.size() > option.size() &&
              argument[option.size()] == '=');
    };
    if (argument == "--") {
      // Steps over "--" itself, which is not part of the launch arguments.
      ++at;
      break;
    }
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (is("--config")) {
      line.configFile = value("--config", argument);
    } else if (is("--bundle-dir")) {
      line.bundleDir = value("--bundle-dir", argument);
    } else if (argument.starts_with("-") && argument != "-") {
      // A single "-" is let through as a launch argument.
      throw UsageError("unknown option " + std::string(argument));
    } else {
      break;
    }
  }
  line.launchArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
  return line;
}

}  // namespace platform::config
