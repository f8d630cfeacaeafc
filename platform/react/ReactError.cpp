/*
 * Turns a caught exception into the error object of a rejected promise and hands it to the reject
 * callback.
 */
#include "platform/react/ReactError.h"

#include "platform/react/JSValueArgs.h"
#include "platform/system/Errors.h"

namespace platform::react {

ReactError ReactError::From(std::exception_ptr failure) {
  ReactError error;
  try {
    // Rethrowing a null pointer is undefined, so null skips it and leaves the default fields.
    if (failure) std::rethrow_exception(failure);
  } catch (const platform::system::Exception& e) {
    error.code = e.HResult();
    error.message = e.what();
    error.stackTrace = e.StackTrace();
  } catch (const std::exception& e) {
    error.message = e.what();
  } catch (...) {
  }
  return error;
}

void WriteValue(IJSValueWriter& writer, const ReactError& error) {
  writer.WriteObjectBegin();
  writer.WritePropertyName("code");
  // The code is signed, so 0x80004005 goes out as "-2147467259".
  writer.WriteString(error.code == 0 ? "EUNSPECIFIED" : std::to_string(error.code));
  writer.WritePropertyName("message");
  writer.WriteString(error.message.empty() ? "Error not specified." : error.message);
  writer.WritePropertyName("userInfo");
  writer.WriteNull();
  writer.WritePropertyName("nativeStackWindows");
  writer.WriteString(error.stackTrace);
  writer.WriteObjectEnd();
}

void RejectWithError(const IJSValueWriterPtr& writer, const MethodResultCallback& reject,
                     const ReactError& error) {
  // The array is the argument list: SettlementArgs passes it on as it stands, making the object
  // its single argument.
  writer->WriteArrayBegin();
  WriteValue(*writer, error);
  writer->WriteArrayEnd();
  reject(writer);
}

}  // namespace platform::react
