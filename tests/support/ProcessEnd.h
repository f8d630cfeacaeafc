#pragma once
// Waiting for a process that is not the test's child to end.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace melvatro::testing {

// Whether `pid` is gone, or a zombie that runs no more and waits for a parent that is not us.
inline bool ProcessEnded(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return line.empty() ||
         (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z');
}

// Waits until `pid` has ended (true) or `within` has passed (false).
inline bool WaitForProcessEnd(pid_t pid, std::chrono::steady_clock::duration within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace melvatro::testing
