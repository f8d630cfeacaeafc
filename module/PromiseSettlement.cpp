#include "module/PromiseSettlement.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <iostream>
#include <memory>

#include "platform/react/JSValueArgs.h"
#include "platform/system/Errors.h"
#include "platform/system/WorkerPool.h"

namespace MelvatroKiosk {

namespace {

using platform::react::IJSValueWriter;
using platform::react::IJSValueWriterPtr;
using platform::react::MethodResultCallback;

void WriteJson(IJSValueWriter& writer, const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object:
      writer.WriteObjectBegin();
      for (const auto& [name, member] : value.items()) {
        writer.WritePropertyName(name);
        WriteJson(writer, member);
      }
      writer.WriteObjectEnd();
      break;
    case nlohmann::ordered_json::value_t::array:
      writer.WriteArrayBegin();
      for (const auto& item : value) WriteJson(writer, item);
      writer.WriteArrayEnd();
      break;
    case nlohmann::ordered_json::value_t::string:
      writer.WriteString(value.get_ref<const std::string&>());
      break;
    case nlohmann::ordered_json::value_t::boolean:
      writer.WriteBoolean(value.get<bool>());
      break;
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
      writer.WriteInt64(value.get<std::int64_t>());
      break;
    case nlohmann::ordered_json::value_t::number_float:
      writer.WriteDouble(value.get<double>());
      break;
    default:
      writer.WriteNull();
      break;
  }
}

// One settlement, as a work item of its own on the default worker pool.
void Settle(std::exception_ptr failure, std::string text, IJSValueWriterPtr writer,
            MethodResultCallback resolve, MethodResultCallback reject) {
  asio::post(platform::system::DefaultWorkerPool(), [=, text = std::move(text)] {
    // A failure escaping a pool thread would end the process.
    try {
      if (failure) {
        writer->WriteArrayBegin();
        WriteJson(*writer, MakeErrorObject(failure));
        writer->WriteArrayEnd();
        reject(writer);
      } else {
        platform::react::WriteArgs(*writer, text);
        resolve(writer);
      }
    } catch (const std::exception& error) {
      std::cerr << "settling a promise failed: " << error.what() << '\n';
    }
  });
}

}  // namespace

nlohmann::ordered_json MakeErrorObject(std::exception_ptr failure) {
  std::int32_t code = platform::system::hresult::kUnspecified;
  std::string message;
  std::string stackTrace;
  try {
    std::rethrow_exception(failure);
  } catch (const platform::system::Exception& error) {
    code = error.HResult();
    message = error.what();
    stackTrace = error.StackTrace();
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  nlohmann::ordered_json object;
  object["code"] = code == 0 ? std::string("EUNSPECIFIED") : std::to_string(code);
  object["message"] = message.empty() ? std::string("Error not specified.") : message;
  object["userInfo"] = nullptr;
  object["nativeStackWindows"] = stackTrace;
  return object;
}

void SettleWhenDone(const std::function<asio::awaitable<std::string>()>& start,
                    IJSValueWriterPtr writer, MethodResultCallback resolve,
                    MethodResultCallback reject) {
  try {
    asio::co_spawn(platform::system::DefaultWorkerPool(), start(),
                   [=](std::exception_ptr failure, std::string text) {
                     Settle(failure, std::move(text), writer, resolve, reject);
                   });
  } catch (...) {
    Settle(std::current_exception(), {}, writer, resolve, reject);
  }
}

}  // namespace MelvatroKiosk
