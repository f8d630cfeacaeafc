#include <asio/co_spawn.hpp>
#include <cstdint>
#include <memory>

#include "module/OcrRequestDescription.h"
#include "module/RNModule.h"
#include "platform/http/MultipartFormDataContent.h"
#include "platform/http/StreamContent.h"
#include "platform/http/StringContent.h"
#include "platform/pickers/FileOpenPicker.h"
#include "platform/system/Base64.h"
#include "platform/system/Errors.h"
#include "platform/system/Guid.h"
#include "platform/system/OwnThread.h"
#include "platform/ui/CoreWindow.h"

namespace MelvatroKiosk {

namespace {

using platform::pickers::StorageFile;

// The largest picked file sent: its Base64 text (a third larger) must fit in one JavaScript
// string, which holds some 512 MiB; the answer has the same limit.
constexpr std::uint64_t kMaxFileSize = platform::http::HttpClient::kMaxAnswerSize;

// "The network is unstable. Check the connection and try again."
constexpr const char* kNetworkFailure =
    "[error]네트워크가 원활하지 않습니다.\n연결 상태 확인 후 다시 시도해주세요.";

}  // namespace

void RNModule::GetFile() {
  PostToMainView([](RNModule& module) {
    // The completion holds the module for as long as the run lasts.
    asio::co_spawn(platform::ui::CoreApplication::MainView().CoreWindow().Dispatcher().Executor(),
                   module.File(), [self = module.shared_from_this()](std::exception_ptr failure) {
                     // Asio passes a null exception pointer here when File ended without throwing.
                     platform::ui::ContainFailure{"RNModule.file"}(failure);
                   });
  });
}

asio::awaitable<void> RNModule::File() {
  try {
    // Checked before the picker opens: without them a pick would only end in this failure.
    if (URL.empty()) {
      throw platform::system::InvalidOperationException(
          "OCR is not configured: set ocr.endpoint in the settings file.");
    }
    // The endpoint is tested first, so with both settings absent the message names ocr.endpoint.
    if (X_OCR_SECRET.empty()) {
      throw platform::system::InvalidOperationException(
          "OCR is not configured: set ocr.secret in the settings file, or "
          "MELVATRO_OCR_SECRET.");
    }
    // A new GUID for every form keeps the boundary from matching text inside the picked file.
    auto formContent = std::make_shared<platform::http::MultipartFormDataContent>(
        platform::system::Guid::NewGuid().ToString());
    platform::pickers::FileOpenPicker picker;
    picker.ViewMode(platform::pickers::PickerViewMode::Thumbnail);
    picker.FileTypeFilter().push_back("*");
    const auto image = co_await picker.PickSingleFileAsync();
    if (!image) {
      // A cancelled pick answers with the empty text rather than an "[error]" text, and sends no
      // image.
      if (GetResultOCR()) GetResultOCR()("");
      co_return;
    }
    // This stream feeds the upload. ConvertFileToBase64 opens the file again for itself instead of
    // consuming this one.
    auto stream = co_await image->OpenStreamForReadAsync();
    // Converted before the post, so a file that is too large or ends early fails before the
    // request is sent.
    const std::string base64 = co_await ConvertFileToBase64(image);

    auto file = std::make_shared<platform::http::StreamContent>(std::move(stream));
    file->Headers().ContentType(platform::http::MediaTypeHeaderValue("application/octet-stream"));
    formContent->Add(file, "file", image->Name());
    const std::string description = OcrRequestDescription(image->Name(), std::stoll(UnixTimeNow()));
    formContent->Add(std::make_shared<platform::http::StringContent>(description), "message");

    const auto response = co_await httpClient->PostAsync(URL, formContent);
    const std::string text = co_await response.Content().ReadAsStringAsync();
    if (!GetImageBase64()) throw platform::system::NullReferenceException();
    // The image is handed over once the answer has been read, so a failed request delivers no
    // image, and it goes out before the text that belongs to it.
    GetImageBase64()(base64);
    if (GetResultOCR()) GetResultOCR()(text);
  } catch (const platform::system::HttpRequestException&) {
    // This handler has to stay above the std::exception one: handlers are tried in order, and the
    // general one could otherwise take the network failure.
    if (GetResultOCR()) GetResultOCR()(kNetworkFailure);
  } catch (const std::exception& failure) {
    if (GetResultOCR()) GetResultOCR()(std::string("[error]") + failure.what());
  }
}

asio::awaitable<std::string> RNModule::ConvertFileToBase64(std::shared_ptr<StorageFile> file) {
  const auto stream = co_await file->OpenAsync(platform::pickers::FileAccessMode::Read);
  const std::uint64_t size = stream->Size();
  // Checked before reading: the Base64 text of a larger file could not cross to JavaScript.
  if (size > kMaxFileSize) {
    throw platform::system::OverflowException("The file is too large for OCR: it holds " +
                                              std::to_string(size) + " bytes, more than " +
                                              std::to_string(kMaxFileSize) + " (256 MiB).");
  }
  // Reading and encoding a large file takes a while: not on the UI thread. The work is a named
  // value, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
  std::function<std::string()> readAndEncode = [stream, size] {
    const auto bytes = stream->Read(static_cast<std::uint32_t>(size));
    if (bytes.size() < size) {
      throw platform::system::IOException("The file ended after " + std::to_string(bytes.size()) +
                                          " of its " + std::to_string(size) + " bytes.");
    }
    stream->Close();
    return platform::system::ToBase64String(bytes);
  };
  std::string text = co_await platform::system::RunOnOwnThread(std::move(readAndEncode));
  co_return text;
}

// File turns this text back into a number with std::stoll, so it must start with decimal digits.
std::string RNModule::UnixTimeNow() {
  return UnixSecondsText(std::chrono::system_clock::now());
}

}  // namespace MelvatroKiosk
