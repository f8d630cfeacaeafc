/*
 * Builds the message and result code of each failure and hands them up the constructor chain to
 * Exception, which stores them.
 */
#include "platform/system/Errors.h"

#include <utility>

namespace platform::system {

Exception::Exception(const std::string& message, std::int32_t hresult, std::string stackTrace)
    : std::runtime_error(message), hresult_(hresult), stackTrace_(std::move(stackTrace)) {}

namespace {
std::string WithParameter(const std::string& message, const std::optional<std::string>& name) {
  if (!name || name->empty()) return message;
  return message + " (Parameter '" + *name + "')";
}
}  // namespace

// The base is initialized before the member, so WithParameter still sees the name before it is
// moved away. A missing or empty name leaves the message as it is.
ArgumentException::ArgumentException(const std::string& message,
                                     std::optional<std::string> paramName, std::int32_t code)
    : Exception(WithParameter(message, paramName), code), paramName_(std::move(paramName)) {}

ArgumentNullException::ArgumentNullException(const std::string& paramName)
    : ArgumentException("Value cannot be null.", paramName, hresult::kNullReference) {}

// The arguments here are name first, message second, the reverse of ArgumentException.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(const std::string& paramName,
                                                         const std::string& message)
    : ArgumentException(message, paramName, hresult::kArgumentOutOfRange) {}

NullReferenceException::NullReferenceException()
    : Exception("Object reference not set to an instance of an object.", hresult::kNullReference) {}

}  // namespace platform::system
