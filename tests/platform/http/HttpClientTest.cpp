#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>
#include <filesystem>
#include <thread>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpOptions.h"
#include "platform/http/MultipartFormDataContent.h"
#include "platform/http/StringContent.h"
#include "platform/system/Errors.h"
#include "tests/platform/http/HttpsTestServer.h"
#include "tests/platform/net/UnusedPort.h"

namespace platform::http {
namespace {

using MelvatroKiosk::testing::HttpsTestServer;
using namespace std::chrono_literals;

class HttpClientPostTest : public ::testing::Test {
 protected:
  void SetUp() override { Trust(HttpsTestServer::AuthorityFile()); }
  void TearDown() override { Trust(std::nullopt); }

  static void Trust(std::optional<std::string> caFile) { SetExtraCaFile(std::move(caFile)); }

  // Runs one POST on a loop of this thread; records where the coroutine resumed.
  HttpResponseMessage Post(const std::string& uri, std::shared_ptr<HttpContent> content) {
    // The coroutine keeps referring to this lambda and its captures, so the lambda has to live
    // until run() returns.
    auto post = [&]() -> asio::awaitable<HttpResponseMessage> {
      auto response = co_await client.PostAsync(uri, content);
      resumedOn = std::this_thread::get_id();
      co_return response;
    };
    auto result = asio::co_spawn(io, post(), asio::use_future);
    // An io_context that has run out of work stays stopped. Without the restart, run() would
    // return at once on a second Post in the same test, and get() would wait forever.
    io.restart();
    io.run();
    // Gives the response or rethrows what the coroutine threw, so tests can catch the client's
    // exceptions directly.
    return result.get();
  }

  HttpClient client;
  asio::io_context io;
  std::thread::id resumedOn;
};

TEST_F(HttpClientPostTest, SendsHeadersAndBodyAsTheyAreAndReturnsAnyAnswer) {
  // The body is Korean text in EUC-KR, so it reads back correctly only if the charset of the
  // answer is honoured. Status 500 must arrive as an ordinary response, not as an exception.
  HttpsTestServer server({.status = 500,
                          .headers = {{"Content-Type", "text/plain; charset=euc-kr"}},
                          .body = "\xC4\xBF\xC7\xC7"});
  client.DefaultRequestHeaders().Add("access", "key-1");
  client.DefaultRequestHeaders().Add("X-Empty", std::nullopt);
  auto form = std::make_shared<MultipartFormDataContent>("b0undary");
  form->Add(std::make_shared<StringContent>("커피"), "coffee_info");
  const std::string body =
      "--b0undary\r\nContent-Disposition: form-data; name=\"coffee_info\"\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n커피\r\n--b0undary--\r\n";

  const auto response = Post(server.Url("/coffee"), form);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
  EXPECT_EQ(response.StatusCode(), 500);
  EXPECT_EQ(response.Content().ReadAsString(), "커피");

  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "/coffee");
  EXPECT_EQ(request.Header("access"), std::vector<std::string>{"key-1"});
  // A header added without a value is sent with an empty one, not dropped.
  EXPECT_EQ(request.Header("X-Empty"), std::vector<std::string>{""});
  EXPECT_EQ(request.Header("Content-Type"),
            std::vector<std::string>{"multipart/form-data; boundary=\"b0undary\""});
  // The length counts bytes, not characters: the two syllables take three bytes each in UTF-8.
  EXPECT_EQ(request.Header("Content-Length"),
            std::vector<std::string>{std::to_string(body.size())});
  EXPECT_TRUE(request.Header("Expect").empty());
  EXPECT_EQ(request.body, body);
}

TEST_F(HttpClientPostTest, FailuresOfTheExchangeAreRequestFailures) {
  struct Case {
    const char* what;
    HttpsTestServer::Answer answer;
    bool trusted = true;
  };
  const std::vector<Case> cases = {
      {"an authority nobody trusts", {}, false},
      {"a certificate for another name", {.certificate = HttpsTestServer::Certificate::OtherName}},
      {"a dropped connection", {.mode = HttpsTestServer::Mode::Reset}},
      {"an answer cut short", {.mode = HttpsTestServer::Mode::Cut, .body = "partial"}},
  };
  for (const auto& [what, answer, trusted] : cases) {
    HttpsTestServer server(answer);
    Trust(trusted ? std::optional(HttpsTestServer::AuthorityFile()) : std::nullopt);
    EXPECT_THROW(Post(server.Url("/"), std::make_shared<StringContent>("x")),
                 system::HttpRequestException)
        << what;
  }
  const platform::net::testing::UnusedPort nobody;
  EXPECT_THROW(Post("https://127.0.0.1:" + std::to_string(nobody.Port()) + "/",
                    std::make_shared<StringContent>("x")),
               system::HttpRequestException);
}

TEST_F(HttpClientPostTest, ANeverAnsweringServerEndsInACancellationAfterTheTimeOut) {
  EXPECT_EQ(client.Timeout(), 100s);
  HttpsTestServer server({.mode = HttpsTestServer::Mode::Silent});
  // Long enough for the request to arrive whole on a loaded machine, short for a test.
  client.Timeout(1500ms);
  const auto start = std::chrono::steady_clock::now();
  try {
    Post(server.Url("/"), std::make_shared<StringContent>("x"));
    FAIL() << "an answer arrived";
  } catch (const system::OperationCanceledException& failure) {
    EXPECT_STREQ(failure.what(),
                 "The request was cancelled: no complete answer came within the time-out of "
                 "1500 milliseconds.");
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the client did not give up early, the upper one that the default of
  // 100 seconds was not used.
  EXPECT_GE(elapsed, 1500ms);
  EXPECT_LT(elapsed, 10s);
  // The request did arrive, so the time ran out while waiting for the answer and not while
  // connecting.
  EXPECT_EQ(server.WaitForRequests(1).size(), 1u);
}

TEST_F(HttpClientPostTest, AWaitingTransferLeavesTheLoopFree) {
  HttpsTestServer server({.mode = HttpsTestServer::Mode::Silent});
  client.Timeout(2s);
  bool timerFired = false;
  bool transferEnded = false;
  asio::steady_timer timer(io, 50ms);
  // The timer shares the loop with the transfer. If PostAsync blocked the thread for its 2
  // seconds, this handler would run only after the transfer had ended and would store false.
  timer.async_wait([&](std::error_code) { timerFired = !transferEnded; });
  auto post = [&]() -> asio::awaitable<void> {
    try {
      co_await client.PostAsync(server.Url("/"), std::make_shared<StringContent>("x"));
    } catch (const system::OperationCanceledException&) {
    }
    // Reached after the expected time-out. Any other exception would skip this line, be dropped by
    // asio::detached, and show up as a false flag.
    transferEnded = true;
  };
  asio::co_spawn(io, post(), asio::detached);
  io.run();
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(transferEnded);
}

// Each request takes tls.ca_file as it is when the request starts, and the file is read by the
// first request that names it: a file gone after that still serves the requests after it.
TEST_F(HttpClientPostTest, TheAuthorityFileIsReadOnceAndAChangeOfTheSettingHolds) {
  HttpsTestServer server;
  const auto copy =
      std::filesystem::temp_directory_path() / ("melvatro-ca-" + std::to_string(getpid()) + ".pem");
  std::filesystem::copy_file(HttpsTestServer::AuthorityFile(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  Trust(copy.string());
  const auto post = [&] { return Post(server.Url("/"), std::make_shared<StringContent>("x")); };
  EXPECT_EQ(post().StatusCode(), 200);
  std::filesystem::remove(copy);
  EXPECT_EQ(post().StatusCode(), 200);

  Trust(std::nullopt);
  EXPECT_THROW(post(), system::HttpRequestException);
  Trust(copy.string());
  EXPECT_THROW(post(), system::IOException);
}

// Several requests at once, from two loops on two threads: each coroutine resumes on its own.
TEST_F(HttpClientPostTest, RequestsOfTwoLoopsAtOnceResumeEachOnItsOwnLoop) {
  HttpsTestServer server({.body = "ok"});
  struct Loop {
    asio::io_context io;
    std::vector<std::thread::id> resumedOn;
  };
  std::array<Loop, 2> loops;
  const auto post = [](const HttpClient& sender, std::string uri,
                       Loop& loop) -> asio::awaitable<void> {
    const auto response = co_await sender.PostAsync(uri, std::make_shared<StringContent>("x"));
    if (response.Content().ReadAsString() == "ok") {
      loop.resumedOn.push_back(std::this_thread::get_id());
    }
  };
  for (auto& loop : loops) {
    for (int i = 0; i < 4; ++i) {
      asio::co_spawn(loop.io, post(client, server.Url("/"), loop), asio::detached);
    }
  }
  std::array<std::thread, 2> threads;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    threads[i] = std::thread([&io = loops[i].io] { io.run(); });
  }
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const auto id = threads[i].get_id();
    threads[i].join();
    EXPECT_EQ(loops[i].resumedOn, std::vector<std::thread::id>(4, id));
  }
}

TEST_F(HttpClientPostTest, RefusesWhatItCannotSendBeforeConnecting) {
  for (const std::string uri : {"ftp://127.0.0.1/secret-token", "not a uri /secret-token", ""}) {
    try {
      Post(uri, std::make_shared<StringContent>("x"));
      ADD_FAILURE() << uri;
    } catch (const system::InvalidOperationException& failure) {
      // The message must not repeat the URI, since a path may carry a token.
      EXPECT_EQ(std::string(failure.what()).find("secret-token"), std::string::npos);
    }
  }
  EXPECT_THROW(Post("https://127.0.0.1/", nullptr), system::ArgumentNullException);

  // An unreadable authority file is reported as an IOException naming the setting and the path, so
  // that it is not mistaken for a failure of the network.
  Trust("/nonexistent/ca.pem");
  try {
    Post("https://127.0.0.1/", std::make_shared<StringContent>("x"));
    FAIL() << "a missing authority file was accepted";
  } catch (const system::IOException& failure) {
    EXPECT_STREQ(failure.what(), "tls.ca_file /nonexistent/ca.pem: No such file or directory");
  }
}

}  // namespace
}  // namespace platform::http
