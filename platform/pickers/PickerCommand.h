#pragma once
// Internal to platform/pickers: one run of the picker command.

#include <optional>
#include <string>
#include <vector>

namespace platform::pickers {

// Runs `command` (program, then arguments; looked up in PATH when it holds no slash) without
// a shell, its standard input on /dev/null and its standard output read to the end, then
// reaps it; blocks the calling thread meanwhile. A command still running when the process
// ends is sent SIGTERM.
//
// Exit status 0 with a path: the path (one trailing line end removed). Exit status 1 with no
// output: the user cancelled, none. Anything else (no program, a program that cannot be
// started, another exit status, a signal, a status 0 without a path) raises an
// InvalidOperationException naming picker.command.
std::optional<std::string> RunPickerCommand(const std::vector<std::string>& command);

}  // namespace platform::pickers
