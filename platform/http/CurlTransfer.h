#pragma once
// Internal to platform/http: one HTTP exchange through libcurl, blocking its thread.

#include <chrono>
#include <memory>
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
  std::shared_ptr<const CertificateAuthorities> extraAuthorities;  // or none
};

// Sends the request and receives the whole answer, certificates verified, redirects not
// followed. Raises HttpRequestException when the exchange fails, OperationCanceledException
// when it does not end within the time-out, and the content's own failure when its body
// cannot be read. The process ignores SIGPIPE (the program does so where it starts): a peer
// that closes early fails the write instead of ending the process.
HttpResponseMessage PerformTransfer(const TransferRequest& request);

// Checks that `uri` is an absolute http or https URI; raises an InvalidOperationException
// that leaves the URI out (its path may hold an access token).
void CheckRequestUri(const std::string& uri);

}  // namespace platform::http
