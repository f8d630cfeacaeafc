#pragma once
// Starting a helper program (the JavaScript runtime, the file picker) the same way everywhere:
// no shell, standard input on /dev/null, no signal blocked, and the signals the host handles
// back at their defaults, so the child can be ended like any program.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::system {

struct SpawnOptions {
  // Descriptors of ours the child gets, each as (ours, the child's number).
  std::vector<std::pair<int, int>> descriptors;
  // The child leads a process group of its own, so a terminal's Ctrl-C reaches only the host.
  bool ownProcessGroup = false;
  // The child leads a session of its own, and so a process group of its own too: no terminal
  // controls it, so neither a terminal's Ctrl-C nor its job control (stty tostop) reaches it.
  bool ownSession = false;
  // The child gets none of our other descriptors above the ones it is given.
  bool closeOthers = false;
};

// Starts command[0] (looked up on PATH when it holds no "/") with the rest as its arguments and
// stores its process id in `pid`. Returns 0, or the error number of the failure (ENOENT for a
// program that does not exist).
int SpawnProcess(const std::vector<std::string>& command, const SpawnOptions& options, pid_t& pid);

}  // namespace platform::system
