#pragma once
// The failure of an operation whose time-out ran out, such as a serial read that did not see its
// delimiter in time. Distinct from a cancelled operation, as .NET keeps them.

#include <cstdint>
#include <string>

#include "platform/system/Errors.h"

namespace platform::system {

namespace hresult {
inline constexpr std::int32_t kTimeout = -2146233083;
}  // namespace hresult

class TimeoutException : public Exception {
 public:
  explicit TimeoutException(const std::string& message = "The operation has timed out.");
};

}  // namespace platform::system
