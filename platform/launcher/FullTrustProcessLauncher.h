#pragma once
// Starts the application's full-trust companion: the program and arguments of the companion
// command, run without a shell, fully detached (a session of its own, standard streams on
// /dev/null, none of this process's other descriptors). Nobody waits for it, and it never
// becomes a zombie of this process.

#include <string>
#include <system_error>
#include <vector>

namespace platform::launcher {

// The companion command of the process (companion.command): program, then arguments; empty
// until set, for no companion. The program sets it at start, before the first launch.
void SetCompanionCommand(std::vector<std::string> command);

enum class AsyncStatus { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// How a launch ended: Completed once the program runs, Error when none is configured or it
// could not be started. Callers may ignore it.
class LaunchAction {
 public:
  LaunchAction(AsyncStatus status, std::error_code error) : status_(status), error_(error) {}
  AsyncStatus Status() const { return status_; }
  std::error_code ErrorCode() const { return error_; }

 private:
  AsyncStatus status_;
  std::error_code error_;
};

class FullTrustProcessLauncher {
 public:
  // Launches the companion command (SetCompanionCommand); throws nothing. A command that
  // cannot be started is reported on stderr, once per program and reason.
  static LaunchAction LaunchFullTrustProcessForCurrentAppAsync();

  // Launches `command` (program, then its arguments; the program is looked up in PATH when
  // it holds no slash). Writes nothing.
  static LaunchAction Launch(const std::vector<std::string>& command);
};

}  // namespace platform::launcher
