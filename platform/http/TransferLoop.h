#pragma once
// Internal to platform/http: the HTTP facility's own thread. It runs every transfer of the
// process through one libcurl multi handle, the way curl itself runs many transfers at once,
// and gives them one trust store, loaded once.

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http/CertificateAuthorities.h"
#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpResponseMessage.h"

namespace platform::http {

class TransferLoop {
 public:
  // Told once how a transfer ended, on the loop's thread; quick, and never throws.
  class Completion {
   public:
    virtual ~Completion() = default;
    virtual void Complete(std::exception_ptr failure, HttpResponseMessage response) = 0;
  };

  // The process's loop: made, and its thread started, on first use; stopped by an exit hook
  // when EndProcess ends the process, or when the process's static objects go. Raises
  // HttpRequestException when libcurl cannot start.
  static TransferLoop& Shared();

  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Hands `request` over to the loop's thread, which runs it and then tells `done`. Any
  // thread. Once the loop has stopped, the request is not run and `done` never told.
  void Start(std::shared_ptr<const TransferRequest> request, std::unique_ptr<Completion> done);

  // Ends the loop's thread and joins it; transfers under way are abandoned untold. Any thread
  // but the loop's; the first call does it, later ones wait for it.
  void Stop();

 private:
  struct Queued {
    std::shared_ptr<const TransferRequest> request;
    std::unique_ptr<Completion> done;
  };
  struct Running {
    std::unique_ptr<CurlTransfer> transfer;
    std::unique_ptr<Completion> done;
  };

  TransferLoop();
  void Run();
  void Begin(Queued queued);
  void FinishEnded();
  void Abandon();
  std::shared_ptr<const CertificateAuthorities> AuthoritiesFor(
      const std::optional<std::string>& extraCaFile);

  CURLM* const multi_;
  std::mutex mutex_;
  std::vector<Queued> queued_;  // guarded by mutex_
  bool stopping_ = false;       // guarded by mutex_
  // The loop's thread alone:
  std::unordered_map<CURL*, Running> running_;
  std::shared_ptr<const CertificateAuthorities> authorities_;
  std::once_flag stopped_;
  std::uint64_t exitHook_ = 0;
  std::thread thread_;
};

}  // namespace platform::http
