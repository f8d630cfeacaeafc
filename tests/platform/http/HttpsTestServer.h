#pragma once
// A real HTTPS server on loopback (Node.js's https module) with a certificate made at test
// time by openssl, signed by a test authority that the tests trust through tls.ca_file.
//
//   HttpsTestServer server({.status = 500, .body = "nope"});
//   ... POST to server.Url("/coffee") with tls.ca_file = HttpsTestServer::AuthorityFile() ...
//   auto requests = server.WaitForRequests(1);

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace MelvatroKiosk::testing {

class HttpsTestServer {
 public:
  enum class Mode { Respond, Silent, Reset, Cut };
  // Which certificate the server shows: one for 127.0.0.1 and localhost, or one for another
  // host name, both signed by the test authority.
  enum class Certificate { Loopback, OtherName };

  struct Answer {
    Mode mode = Mode::Respond;
    int status = 200;
    std::map<std::string, std::string> headers{};
    std::string body{};
    Certificate certificate = Certificate::Loopback;
    // False: request bodies are read and dropped, and recorded as empty (a benchmark's large
    // uploads would otherwise be copied through the record).
    bool keepBodies = true;
  };

  struct Request {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;
    int remotePort = 0;
    // Every value of the header `name` (names compared without case).
    std::vector<std::string> Header(const std::string& name) const;
  };

  HttpsTestServer();
  explicit HttpsTestServer(Answer answer);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // "127.0.0.1:PORT", as upload.host takes it.
  std::string Host() const;
  std::string Url(const std::string& path) const;

  // Waits until `count` requests have arrived or `limit` has passed; returns those there are.
  std::vector<Request> WaitForRequests(std::size_t count,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Those recorded so far. A request's record may be read after its answer has arrived, so
  // a test that expects requests waits for them.
  std::vector<Request> Requests();

  // The PEM file of the test authority, made once per process.
  static const std::string& AuthorityFile();

 private:
  void Collect();
  void Stop();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::uint16_t port_ = 0;
  std::thread collector_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  bool listening_ = false;
  bool ended_ = false;
};

}  // namespace MelvatroKiosk::testing
