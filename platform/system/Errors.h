#pragma once
// The failures the platform raises. Each carries a message and the numeric result code (HRESULT)
// .NET gives that kind of failure; a promise rejection reports it as its "code".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::system {

namespace hresult {
inline constexpr std::int32_t kUnspecified = 0;
inline constexpr std::int32_t kArgument = -2147024809;
inline constexpr std::int32_t kArgumentOutOfRange = -2146233086;
inline constexpr std::int32_t kNullReference = -2147467261;  // also a null argument
inline constexpr std::int32_t kInvalidCast = -2147467262;
inline constexpr std::int32_t kFormat = -2146233033;
inline constexpr std::int32_t kOverflow = -2146233066;
inline constexpr std::int32_t kOperationCanceled = -2146233029;
inline constexpr std::int32_t kIO = -2146232800;
inline constexpr std::int32_t kEntryPointNotFound = -2146233053;
inline constexpr std::int32_t kInvalidOperation = -2146233079;
inline constexpr std::int32_t kSerialization = -2146233076;
inline constexpr std::int32_t kIsolatedStorage = -2146233264;
inline constexpr std::int32_t kHttpRequest = -2146233088;
}  // namespace hresult

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, std::int32_t hresult = hresult::kUnspecified,
                     std::string stackTrace = {});

  std::int32_t HResult() const noexcept { return hresult_; }
  std::string Message() const { return what(); }
  // Empty when the failure carries no trace.
  const std::string& StackTrace() const noexcept { return stackTrace_; }

 private:
  std::int32_t hresult_;
  std::string stackTrace_;
};

// A caller's mistake in an argument. With a parameter name the message ends
// " (Parameter 'name')", as .NET writes it.
class ArgumentException : public Exception {
 public:
  explicit ArgumentException(const std::string& message,
                             std::optional<std::string> paramName = std::nullopt,
                             std::int32_t code = hresult::kArgument);
  const std::optional<std::string>& ParamName() const noexcept { return paramName_; }

 private:
  std::optional<std::string> paramName_;
};

// "Value cannot be null. (Parameter 'name')"
class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(const std::string& paramName);
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException(const std::string& paramName, const std::string& message);
};

// "Object reference not set to an instance of an object."
class NullReferenceException : public Exception {
 public:
  NullReferenceException();
};

#define MELVATRO_EXCEPTION_KIND(Name, code)                                 \
  class Name : public Exception {                                           \
   public:                                                                  \
    explicit Name(const std::string& message) : Exception(message, code) {} \
  }

MELVATRO_EXCEPTION_KIND(InvalidCastException, hresult::kInvalidCast);
MELVATRO_EXCEPTION_KIND(FormatException, hresult::kFormat);
MELVATRO_EXCEPTION_KIND(OverflowException, hresult::kOverflow);
MELVATRO_EXCEPTION_KIND(OperationCanceledException, hresult::kOperationCanceled);
MELVATRO_EXCEPTION_KIND(IOException, hresult::kIO);
MELVATRO_EXCEPTION_KIND(EntryPointNotFoundException, hresult::kEntryPointNotFound);
MELVATRO_EXCEPTION_KIND(InvalidOperationException, hresult::kInvalidOperation);
MELVATRO_EXCEPTION_KIND(SerializationException, hresult::kSerialization);
MELVATRO_EXCEPTION_KIND(IsolatedStorageException, hresult::kIsolatedStorage);
MELVATRO_EXCEPTION_KIND(HttpRequestException, hresult::kHttpRequest);

#undef MELVATRO_EXCEPTION_KIND

}  // namespace platform::system
