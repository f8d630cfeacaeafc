#pragma once
// How many sockets this process holds open, to show that none is left behind.

#include <filesystem>
#include <string>

namespace platform::net::testing {

inline int OpenSockets() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    count += target.starts_with("socket:") ? 1 : 0;
  }
  return count;
}

}  // namespace platform::net::testing
