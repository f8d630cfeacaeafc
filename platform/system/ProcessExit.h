#pragma once
// The end of the process: the clean-up that facilities register for it (ending a child
// process, restoring the terminal) and the one way to end the process with it.

#include <cstdint>
#include <functional>

namespace platform::system {

// Registers a hook for the end of the process. Hooks run in reverse order of registration on
// the thread that calls EndProcess; they must be quick and not throw. Callable from any
// thread. Returns a number that RemoveAtExit takes to drop the hook again; a facility drops
// its hook once the thing it cleans up is gone.
std::uint64_t AtExit(std::function<void()> hook);
void RemoveAtExit(std::uint64_t hook);

// Runs the exit hooks, flushes stdout and stderr and ends the process with `exitStatus` at
// once, without releasing or saving anything: in-flight work is abandoned. Callable from any
// thread; while one thread ends the process, any other that calls it waits for the end.
[[noreturn]] void EndProcess(int exitStatus);

}  // namespace platform::system
