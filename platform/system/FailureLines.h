#pragma once
// Failures that a facility sees and the program is given no way to see (a companion that
// cannot be started, a relay board that is not there, a print agent that cannot be reached):
// one line on stderr for the operator, once per distinct cause, however often the cause comes
// back, and again only after it has gone.

#include <mutex>
#include <set>
#include <string>

namespace platform::system {

class FailureLines {
 public:
  // Writes "<program>: <line>" on stderr, unless a line for `cause` was written already and
  // not forgotten since.
  void Write(const std::string& cause, const std::string& line);
  // The line is its own cause.
  void Write(const std::string& line) { Write(line, line); }
  // `cause` has gone: should it come back, its line is written again.
  void Forget(const std::string& cause);

 private:
  std::mutex mutex_;
  std::set<std::string> written_;
};

}  // namespace platform::system
