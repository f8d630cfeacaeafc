/*
 * Passes the caller's message and hresult::kTimeout to the Exception base.
 */
#include "platform/system/TimeoutException.h"

namespace platform::system {

TimeoutException::TimeoutException(const std::string& message)
    : Exception(message, hresult::kTimeout) {}

}  // namespace platform::system
