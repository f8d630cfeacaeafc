#pragma once
// Internal to platform/pickers: one run of the picker command.

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform::pickers {

// Runs `command` (program, then arguments; looked up in PATH when it holds no slash) without
// a shell, in a process group of its own, its standard input on /dev/null; reads its standard
// output until the command itself has exited (what a child of it still writes then is not
// waited for), sends SIGTERM to whatever is left of its group, and reaps it. The output and
// the command's end are awaited on the caller's executor (the end through a pidfd), so no
// thread waits for the picker. When the process ends first, the whole group is sent SIGTERM;
// when the awaiting loop is destroyed first, the group is killed and the picker reaped.
//
// Exit status 0 with a path: the path (one trailing line end removed). Exit status 1 with no
// output: the user cancelled, none. Anything else (no program, a program that cannot be
// started, another exit status, a signal, a status 0 without a path) raises an
// InvalidOperationException naming picker.command.
asio::awaitable<std::optional<std::string>> RunPickerCommand(std::vector<std::string> command);

}  // namespace platform::pickers
