#include "platform/system/ProcessExit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

using Hooks = std::vector<std::pair<std::uint64_t, std::function<void()>>>;

std::mutex hookMutex;
Hooks hooks;
std::uint64_t lastHook = 0;

}  // namespace

std::uint64_t AtExit(std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  hooks.emplace_back(++lastHook, std::move(hook));
  return lastHook;
}

void RemoveAtExit(std::uint64_t hook) {
  std::lock_guard lock(hookMutex);
  std::erase_if(hooks, [hook](const auto& entry) { return entry.first == hook; });
}

void EndProcess(int exitStatus) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    // Another thread is already ending the process.
    for (;;) pause();
  }
  Hooks running;
  {
    std::lock_guard lock(hookMutex);
    running = hooks;
  }
  for (auto hook = running.rbegin(); hook != running.rend(); ++hook) {
    try {
      hook->second();
    } catch (...) {
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitStatus);
}

}  // namespace platform::system
