#pragma once

#include <string>
#include <vector>

namespace MelvatroKiosk {

class Program {
 public:
  // Runs the application on the calling thread, which becomes its UI thread; returns when the
  // application loop ends. `args` is not read: the launcher has taken what it needs.
  static void Main(const std::vector<std::string>& args);
};

}  // namespace MelvatroKiosk
