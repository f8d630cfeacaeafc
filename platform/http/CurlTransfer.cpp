#include "platform/http/CurlTransfer.h"

#include <cstring>
#include <new>

#include "platform/http/HttpClient.h"
#include "platform/system/Errors.h"

namespace platform::http {

namespace {

// Words for the time-out message: 100000 gives "100 seconds", 1500 gives "1500 milliseconds".
std::string Duration(std::chrono::milliseconds timeout) {
  if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + " seconds";
  return std::to_string(timeout.count()) + " milliseconds";
}

CURL* NewHandle() {
  InitializeCurl();
  CURL* handle = curl_easy_init();
  if (!handle) throw system::HttpRequestException("The HTTP library could not start.");
  return handle;
}

}  // namespace

void InitializeCurl() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) {
    throw system::HttpRequestException(std::string("The HTTP library could not start: ") +
                                       curl_easy_strerror(result));
  }
}

void CheckRequestUri(const std::string& uri) {
  InitializeCurl();
  CURLU* parsed = curl_url();
  if (!parsed) throw std::bad_alloc();
  char* scheme = nullptr;
  const bool sound = curl_url_set(parsed, CURLUPART_URL, uri.c_str(), 0) == CURLUE_OK &&
                     curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                     (std::strcmp(scheme, "https") == 0 || std::strcmp(scheme, "http") == 0);
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (!sound) {
    throw system::InvalidOperationException(
        "The request URI is not an absolute http or https URI.");
  }
}

template <typename T>
void CurlTransfer::Set(CURLoption option, T value) {
  if (const CURLcode result = curl_easy_setopt(handle_, option, value); result != CURLE_OK) {
    throw system::HttpRequestException(std::string("The request could not be prepared: ") +
                                       curl_easy_strerror(result));
  }
}

CurlTransfer::CurlTransfer(std::shared_ptr<const TransferRequest> request,
                           std::shared_ptr<const CertificateAuthorities> authorities)
    : request_(std::move(request)), authorities_(std::move(authorities)), handle_(NewHandle()) {
  try {
    Set(CURLOPT_URL, request_->uri.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_ERRORBUFFER, error_);
    Set(CURLOPT_TIMEOUT_MS, static_cast<long>(request_->timeout.count()));
    Set(CURLOPT_FOLLOWLOCATION, 0L);
    // Each request has a connection of its own, as it would with a client of its own.
    Set(CURLOPT_FRESH_CONNECT, 1L);
    Set(CURLOPT_FORBID_REUSE, 1L);
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    // The shared trust store stands in for the one libcurl would load for every connection,
    // and for libcurl's own cache of one, which would put the first store it met in its place.
    Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    Set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    Set(CURLOPT_SSL_CTX_FUNCTION, &UseAuthorities);
    Set(CURLOPT_SSL_CTX_DATA, this);
    Set(CURLOPT_HEADERFUNCTION, &WriteHeader);
    Set(CURLOPT_HEADERDATA, this);
    Set(CURLOPT_WRITEFUNCTION, &WriteBody);
    Set(CURLOPT_WRITEDATA, this);
    for (const auto& [name, value] : request_->headers) {
      // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
      AddHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    if (request_->content) SetBody();
    Set(CURLOPT_HTTPHEADER, headerLines_);
  } catch (...) {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headerLines_);
    throw;
  }
}

CurlTransfer::~CurlTransfer() {
  curl_easy_cleanup(handle_);
  curl_slist_free_all(headerLines_);
}

void CurlTransfer::SetBody() {
  const auto& type = request_->content->Headers().ContentType();
  AddHeader(type ? "Content-Type: " + type->ToString() : "Content-Type:");
  AddHeader("Expect:");
  Set(CURLOPT_POST, 1L);
  Set(CURLOPT_READFUNCTION, &ReadBody);
  Set(CURLOPT_READDATA, this);
  const auto length = request_->content->TryComputeLength();
  Set(CURLOPT_POSTFIELDSIZE_LARGE, length ? static_cast<curl_off_t>(*length) : -1);
}

void CurlTransfer::AddHeader(const std::string& line) {
  curl_slist* added = curl_slist_append(headerLines_, line.c_str());
  if (!added) throw std::bad_alloc();
  headerLines_ = added;
}

HttpResponseMessage CurlTransfer::Finish(CURLcode result) {
  if (contentFailure_) std::rethrow_exception(contentFailure_);
  if (result == CURLE_OPERATION_TIMEDOUT) {
    throw system::OperationCanceledException(
        "The request was cancelled: no complete answer came within the time-out of " +
        Duration(request_->timeout) + ".");
  }
  if (bodyTooLarge_) {
    throw system::HttpRequestException("The answer is larger than the " +
                                       std::to_string(HttpClient::kMaxAnswerSize) +
                                       " bytes (256 MiB) an answer may hold.");
  }
  if (result != CURLE_OK) {
    throw system::HttpRequestException(
        "An error occurred while sending the request: " +
        std::string(error_[0] ? error_ : curl_easy_strerror(result)));
  }
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponseMessage(static_cast<int>(status), std::move(headers_), std::move(body_));
}

std::size_t CurlTransfer::ReadBody(char* buffer, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  try {
    return transfer.request_->content->Read({buffer, size * count});
  } catch (...) {
    transfer.contentFailure_ = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

std::size_t CurlTransfer::WriteBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  const std::size_t bytes = size * count;
  if (transfer.body_.size() + bytes > HttpClient::kMaxAnswerSize) {
    transfer.bodyTooLarge_ = true;
    return 0;
  }
  transfer.body_.insert(transfer.body_.end(), data, data + bytes);
  return bytes;
}

std::size_t CurlTransfer::WriteHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each status line (an interim 100 Continue, then the final answer) starts a new block.
  if (line.starts_with("HTTP/")) {
    transfer.headers_.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    transfer.headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

CURLcode CurlTransfer::UseAuthorities(CURL*, void* sslContext, void* self) {
  static_cast<CurlTransfer*>(self)->authorities_->UseIn(sslContext);
  return CURLE_OK;
}

}  // namespace platform::http
