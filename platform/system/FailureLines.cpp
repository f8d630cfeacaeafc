#include "platform/system/FailureLines.h"

#include <errno.h>  // program_invocation_short_name

#include <cstdio>

namespace platform::system {

void FailureLines::Write(const std::string& cause, const std::string& line) {
  std::lock_guard lock(mutex_);
  if (!written_.insert(cause).second) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  std::fflush(stderr);
}

void FailureLines::Forget(const std::string& cause) {
  std::lock_guard lock(mutex_);
  written_.erase(cause);
}

}  // namespace platform::system
