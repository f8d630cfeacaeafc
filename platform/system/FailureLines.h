#pragma once
// Failures that a facility sees and the program is given no way to see (a companion that
// cannot be started, a relay board that is not there): one line on stderr for the operator,
// once per distinct cause, however often the cause comes back.

#include <mutex>
#include <set>
#include <string>

namespace platform::system {

class FailureLines {
 public:
  // Writes "<program>: <line>" on stderr, unless that line was written already and not
  // forgotten since.
  void Write(const std::string& line);
  // The cause of `line` has gone: should it come back, it is written again.
  void Forget(const std::string& line);

 private:
  std::mutex mutex_;
  std::set<std::string> written_;
};

}  // namespace platform::system
