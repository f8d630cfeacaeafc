#include "platform/http/HttpClient.h"

#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpOptions.h"
#include "platform/system/Errors.h"
#include "platform/system/OwnThread.h"

namespace platform::http {

asio::awaitable<HttpResponseMessage> HttpClient::PostAsync(
    const std::string& requestUri, std::shared_ptr<HttpContent> content) const {
  if (!content) throw system::ArgumentNullException("content");
  CheckRequestUri(requestUri);
  auto request = std::make_shared<TransferRequest>();
  request->uri = requestUri;
  request->headers = defaultRequestHeaders_.Entries();
  request->content = std::move(content);
  request->timeout = timeout_;
  if (const auto caFile = ExtraCaFile()) {
    request->extraAuthorities = std::make_shared<const CertificateAuthorities>(*caFile);
  }
  return system::RunOnOwnThread<HttpResponseMessage>(
      [request] { return PerformTransfer(*request); });
}

}  // namespace platform::http
