#include "platform/http/TransferLoop.h"

#include <string>

#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"

namespace platform::http {

namespace {

// With nothing to do, the thread sleeps this long at most; new work and libcurl's own timers
// wake it sooner.
constexpr int kIdleWaitMs = 60 * 1000;

CURLM* NewMulti() {
  InitializeCurl();
  CURLM* multi = curl_multi_init();
  if (!multi) throw system::HttpRequestException("The HTTP library could not start.");
  // No two requests share a connection, not even as streams of one HTTP/2 connection.
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  return multi;
}

// A completion that is not told is let go, not destroyed: destroying it would end the awaiting
// coroutine on this thread, beside the loop that runs it, while the process ends.
void LetGo(std::unique_ptr<TransferLoop::Completion> done) {
  static_cast<void>(done.release());
}

}  // namespace

TransferLoop& TransferLoop::Shared() {
  static TransferLoop loop;
  return loop;
}

TransferLoop::TransferLoop() : multi_(NewMulti()) {
  thread_ = std::thread([this] { Run(); });
  exitHook_ = system::AtExit([this] { Stop(); });
}

TransferLoop::~TransferLoop() {
  system::RemoveAtExit(exitHook_);
  Stop();
  curl_multi_cleanup(multi_);
}

void TransferLoop::Start(std::shared_ptr<const TransferRequest> request,
                         std::unique_ptr<Completion> done) {
  std::lock_guard lock(mutex_);
  if (stopping_) return LetGo(std::move(done));
  queued_.push_back({std::move(request), std::move(done)});
  curl_multi_wakeup(multi_);
}

void TransferLoop::Stop() {
  std::call_once(stopped_, [this] {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      curl_multi_wakeup(multi_);
    }
    thread_.join();
  });
}

void TransferLoop::Run() {
  for (;;) {
    std::vector<Queued> arrived;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      arrived.swap(queued_);
    }
    for (auto& queued : arrived) Begin(std::move(queued));
    int active = 0;
    curl_multi_perform(multi_, &active);
    FinishEnded();
    curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr);
  }
  Abandon();
}

void TransferLoop::Begin(Queued queued) {
  std::unique_ptr<CurlTransfer> transfer;
  try {
    transfer =
        std::make_unique<CurlTransfer>(queued.request, AuthoritiesFor(queued.request->extraCaFile));
    if (const CURLMcode result = curl_multi_add_handle(multi_, transfer->Handle());
        result != CURLM_OK) {
      throw system::HttpRequestException(std::string("The request could not be started: ") +
                                         curl_multi_strerror(result));
    }
  } catch (...) {
    transfer.reset();
    return queued.done->Complete(std::current_exception(), {});
  }
  CURL* handle = transfer->Handle();
  running_.emplace(handle, Running{std::move(transfer), std::move(queued.done)});
}

void TransferLoop::FinishEnded() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* handle = message->easy_handle;
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_, handle);
    auto ended = running_.extract(handle);
    std::exception_ptr failure;
    HttpResponseMessage response;
    try {
      response = ended.mapped().transfer->Finish(result);
    } catch (...) {
      failure = std::current_exception();
    }
    auto done = std::move(ended.mapped().done);
    // The transfer goes first, and with it the loop's hold on the request's body: the awaiting
    // coroutine holds the last one.
    ended = {};
    done->Complete(failure, std::move(response));
  }
}

void TransferLoop::Abandon() {
  for (auto& [handle, running] : running_) {
    curl_multi_remove_handle(multi_, handle);
    LetGo(std::move(running.done));
  }
  running_.clear();
  std::lock_guard lock(mutex_);
  for (auto& queued : queued_) LetGo(std::move(queued.done));
  queued_.clear();
}

std::shared_ptr<const CertificateAuthorities> TransferLoop::AuthoritiesFor(
    const std::optional<std::string>& extraCaFile) {
  // Loaded once, and again only for a request that names another tls.ca_file.
  if (!authorities_ || authorities_->ExtraCaFile() != extraCaFile) {
    authorities_ = std::make_shared<const CertificateAuthorities>(extraCaFile);
  }
  return authorities_;
}

}  // namespace platform::http
