#include "platform/http/CurlTransfer.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstring>
#include <exception>

#include "platform/http/HttpClient.h"
#include "platform/system/Errors.h"

namespace platform::http {

namespace {

void InitializeOnce() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) {
    throw system::HttpRequestException(std::string("The HTTP library could not start: ") +
                                       curl_easy_strerror(result));
  }
}

struct Exchange {
  explicit Exchange(const TransferRequest& sent) : request(sent) {}

  const TransferRequest& request;
  std::exception_ptr contentFailure;
  bool bodyTooLarge = false;
  std::vector<HttpResponseMessage::Header> headers;
  std::vector<std::uint8_t> body;
};

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    return exchange.request.content->Read({buffer, size * count});
  } catch (...) {
    exchange.contentFailure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  if (exchange.body.size() + bytes > HttpClient::kMaxAnswerSize) {
    exchange.bodyTooLarge = true;
    return 0;
  }
  exchange.body.insert(exchange.body.end(), data, data + bytes);
  return bytes;
}

std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each status line (an interim 100 Continue, then the final answer) starts a new block.
  if (line.starts_with("HTTP/")) {
    exchange.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    exchange.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

CURLcode AddAuthorities(CURL*, void* sslContext, void* user) {
  return static_cast<const CertificateAuthorities*>(user)->AddTo(sslContext)
             ? CURLE_OK
             : CURLE_SSL_CACERT_BADFILE;
}

std::string Duration(std::chrono::milliseconds timeout) {
  if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + " seconds";
  return std::to_string(timeout.count()) + " milliseconds";
}

class Easy {
 public:
  Easy() : handle_(curl_easy_init()) {
    if (!handle_) throw system::HttpRequestException("The HTTP library could not start.");
  }
  ~Easy() {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  template <typename T>
  void Set(CURLoption option, T value) {
    if (const CURLcode result = curl_easy_setopt(handle_, option, value); result != CURLE_OK) {
      throw system::HttpRequestException(std::string("The request could not be prepared: ") +
                                         curl_easy_strerror(result));
    }
  }
  void AddHeader(const std::string& line) {
    curl_slist* added = curl_slist_append(headers_, line.c_str());
    if (!added) throw std::bad_alloc();
    headers_ = added;
  }
  curl_slist* Headers() const { return headers_; }
  CURL* Handle() const { return handle_; }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

// The system's authorities are kept twice, as one bundle file and as a directory with a link
// per authority named by its subject's hash. Reading the bundle costs every connection some
// 30 ms; the directory is looked up only for the issuers a connection meets.
void UseDirectoryOfAuthorities(Easy& easy) {
  char* directory = nullptr;
  struct stat status {};
  if (curl_easy_getinfo(easy.Handle(), CURLINFO_CAPATH, &directory) == CURLE_OK && directory &&
      stat(directory, &status) == 0 && S_ISDIR(status.st_mode)) {
    easy.Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  }
}

}  // namespace

void CheckRequestUri(const std::string& uri) {
  InitializeOnce();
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

HttpResponseMessage PerformTransfer(const TransferRequest& request) {
  InitializeOnce();
  Exchange exchange(request);
  char error[CURL_ERROR_SIZE] = "";
  Easy easy;
  easy.Set(CURLOPT_URL, request.uri.c_str());
  easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_ERRORBUFFER, error);
  easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  easy.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  UseDirectoryOfAuthorities(easy);
  easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
  if (request.extraAuthorities) {
    // A trust store kept between transfers would miss the authorities added to it here.
    easy.Set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    easy.Set(CURLOPT_SSL_CTX_FUNCTION, &AddAuthorities);
    easy.Set(CURLOPT_SSL_CTX_DATA,
             const_cast<void*>(static_cast<const void*>(request.extraAuthorities.get())));
  }
  easy.Set(CURLOPT_HEADERFUNCTION, &WriteHeader);
  easy.Set(CURLOPT_HEADERDATA, &exchange);
  easy.Set(CURLOPT_WRITEFUNCTION, &WriteBody);
  easy.Set(CURLOPT_WRITEDATA, &exchange);

  for (const auto& [name, value] : request.headers) {
    // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
    easy.AddHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  if (request.content) {
    const auto& type = request.content->Headers().ContentType();
    easy.AddHeader(type ? "Content-Type: " + type->ToString() : "Content-Type:");
    easy.AddHeader("Expect:");
    easy.Set(CURLOPT_POST, 1L);
    easy.Set(CURLOPT_READFUNCTION, &ReadBody);
    easy.Set(CURLOPT_READDATA, &exchange);
    const auto length = request.content->TryComputeLength();
    easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, length ? static_cast<curl_off_t>(*length) : -1);
  }
  easy.Set(CURLOPT_HTTPHEADER, easy.Headers());

  const CURLcode result = curl_easy_perform(easy.Handle());
  if (exchange.contentFailure) std::rethrow_exception(exchange.contentFailure);
  if (result == CURLE_OPERATION_TIMEDOUT) {
    throw system::OperationCanceledException(
        "The request was cancelled: no complete answer came within the time-out of " +
        Duration(request.timeout) + ".");
  }
  if (exchange.bodyTooLarge) {
    throw system::HttpRequestException("The answer is larger than the " +
                                       std::to_string(HttpClient::kMaxAnswerSize) +
                                       " bytes (256 MiB) an answer may hold.");
  }
  if (result != CURLE_OK) {
    throw system::HttpRequestException("An error occurred while sending the request: " +
                                       std::string(error[0] ? error : curl_easy_strerror(result)));
  }
  long status = 0;
  curl_easy_getinfo(easy.Handle(), CURLINFO_RESPONSE_CODE, &status);
  return HttpResponseMessage(static_cast<int>(status), std::move(exchange.headers),
                             std::move(exchange.body));
}

}  // namespace platform::http
