#pragma once
// Internal to platform/http: one HTTP exchange as a libcurl easy handle, for the transfer loop
// to drive.

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/CertificateAuthorities.h"
#include "platform/http/HttpContent.h"
#include "platform/http/HttpResponseMessage.h"

namespace platform::http {

// A POST.
struct TransferRequest {
  std::string uri;  // an absolute http or https URI, checked by the caller
  std::vector<std::pair<std::string, std::string>> headers;  // validated names and values
  std::shared_ptr<HttpContent> content;                      // the body, or none
  std::chrono::milliseconds timeout;
  std::optional<std::string> extraCaFile;  // tls.ca_file as it was when the request started
};

class CurlTransfer {
 public:
  // Prepares the exchange: certificates verified against `authorities` alone, redirects not
  // followed, a connection of its own that is closed when the exchange ends. The body is read
  // while it is sent, on the thread that drives the handle. Raises HttpRequestException when
  // libcurl refuses an option.
  CurlTransfer(std::shared_ptr<const TransferRequest> request,
               std::shared_ptr<const CertificateAuthorities> authorities);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CURL* Handle() const noexcept { return handle_; }

  // Once libcurl has ended the exchange with `result`: the whole answer. Raises
  // HttpRequestException when the exchange failed, OperationCanceledException when it did not
  // end within the time-out, and the content's own failure when its body could not be read.
  // The process ignores SIGPIPE (the program does so where it starts): a peer that closes
  // early fails the write instead of ending the process.
  HttpResponseMessage Finish(CURLcode result);

 private:
  static std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* self);
  static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* self);
  static CURLcode UseAuthorities(CURL*, void* sslContext, void* self);

  template <typename T>
  void Set(CURLoption option, T value);
  void AddHeader(const std::string& line);
  void SetBody();

  const std::shared_ptr<const TransferRequest> request_;
  const std::shared_ptr<const CertificateAuthorities> authorities_;
  CURL* const handle_;
  curl_slist* headerLines_ = nullptr;
  char error_[CURL_ERROR_SIZE] = "";
  std::exception_ptr contentFailure_;
  bool bodyTooLarge_ = false;
  std::vector<HttpResponseMessage::Header> headers_;
  std::vector<std::uint8_t> body_;
};

// Starts libcurl for the process, once; raises HttpRequestException when it cannot start.
void InitializeCurl();

// Checks that `uri` is an absolute http or https URI; raises an InvalidOperationException
// that leaves the URI out (its path may hold an access token).
void CheckRequestUri(const std::string& uri);

}  // namespace platform::http
