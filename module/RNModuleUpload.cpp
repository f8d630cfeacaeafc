#include <memory>

#include "module/KioskSettings.h"
#include "module/RNModule.h"
#include "platform/http/Base64Content.h"
#include "platform/http/MultipartFormDataContent.h"
#include "platform/http/StringContent.h"
#include "platform/system/Errors.h"

namespace MelvatroKiosk {

namespace {

using platform::http::HttpClient;
using platform::http::MultipartFormDataContent;

constexpr const char* kBoundary = "----WebKitFormBoundary1234567890";

// The client goes with the form: both are released when the answer has been read, or when
// the exchange fails. The image's text is released as soon as it has gone out.
asio::awaitable<std::string> Upload(std::unique_ptr<HttpClient> client,
                                    std::shared_ptr<MultipartFormDataContent> content,
                                    std::string requestUri) {
  const auto response = co_await client->PostAsync(requestUri, std::move(content));
  co_return co_await response.Content().ReadAsStringAsync();
}

}  // namespace

asio::awaitable<std::string> RNModule::Registrate(OptionalText access, OptionalText coffeeInfo,
                                                  OptionalText base64Image) {
  auto client = std::make_unique<HttpClient>();
  client->DefaultRequestHeaders().Add("access", access);

  if (!base64Image) throw platform::system::ArgumentNullException("base64Image");
  // Checked here, decoded while it is sent: bad Base64 fails before anything is sent, and the
  // decoded image is never held whole beside its text.
  auto image = std::make_shared<platform::http::Base64Content>(std::move(*base64Image));

  auto content = std::make_shared<MultipartFormDataContent>(kBoundary);
  image->Headers().ContentType(platform::http::MediaTypeHeaderValue("image/png"));
  if (!coffeeInfo) throw platform::system::ArgumentNullException("coffeeInfo");
  auto text = std::make_shared<platform::http::StringContent>(*coffeeInfo);
  content->Add(text, "coffee_info");
  content->Add(image, "file", "noname.png");

  const auto host = KioskSettings::UploadHost();
  if (!host || host->empty()) {
    throw platform::system::InvalidOperationException(
        "The upload endpoint is not configured: set upload.host in the settings file.");
  }
  return Upload(std::move(client), std::move(content), "https://" + *host + "/coffee");
}

}  // namespace MelvatroKiosk
