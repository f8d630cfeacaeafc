#include "platform/http/HttpClient.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpOptions.h"
#include "platform/http/TransferLoop.h"
#include "platform/system/Errors.h"

namespace platform::http {

namespace {

// Resumes the awaiting coroutine with the outcome on its own executor, and keeps that
// executor's loop from running out of work until then.
template <typename Handler>
class ResumeOnExecutor final : public TransferLoop::Completion {
 public:
  explicit ResumeOnExecutor(Handler handler)
      : handler_(std::move(handler)),
        work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}

  void Complete(std::exception_ptr failure, HttpResponseMessage response) override {
    asio::post(work_.get_executor(),
               [handler = std::move(handler_), failure, response = std::move(response)]() mutable {
                 std::move(handler)(failure, std::move(response));
               });
    work_.reset();
  }

 private:
  Handler handler_;
  asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

}  // namespace

asio::awaitable<HttpResponseMessage> HttpClient::PostAsync(
    const std::string& requestUri, std::shared_ptr<HttpContent> content) const {
  if (!content) throw system::ArgumentNullException("content");
  CheckRequestUri(requestUri);
  auto request = std::make_shared<TransferRequest>();
  request->uri = requestUri;
  request->headers = defaultRequestHeaders_.Entries();
  request->content = std::move(content);
  request->timeout = timeout_;
  request->extraCaFile = ExtraCaFile();
  TransferLoop& loop = TransferLoop::Shared();
  return asio::async_initiate<const asio::use_awaitable_t<>,
                              void(std::exception_ptr, HttpResponseMessage)>(
      [&loop](auto handler, std::shared_ptr<const TransferRequest> sent) {
        loop.Start(std::move(sent),
                   std::make_unique<ResumeOnExecutor<decltype(handler)>>(std::move(handler)));
      },
      asio::use_awaitable, std::shared_ptr<const TransferRequest>(std::move(request)));
}

}  // namespace platform::http
