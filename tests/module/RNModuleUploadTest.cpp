// "registrate" against a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include "module/RNModule.h"
#include "platform/system/Base64.h"
#include "platform/system/Errors.h"
#include "tests/module/ModuleFixture.h"
#include "tests/platform/http/HttpsTestServer.h"

namespace MelvatroKiosk::testing {
namespace {

using Json = nlohmann::json;
using State = RecordedPromise::State;
using namespace std::string_literals;

// The exact body expected on the wire. Each delimiter is two dashes followed by the boundary from
// the Content-Type header, which itself starts with four, hence six here; the last one also ends
// in two dashes. Every part has its headers, an empty line, then its content unaltered.
std::string Form(const std::string& info, const std::string& image) {
  return "------WebKitFormBoundary1234567890\r\n"
         "Content-Disposition: form-data; name=\"coffee_info\"\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n" +
         info +
         "\r\n"
         "------WebKitFormBoundary1234567890\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=noname.png; "
         "filename*=utf-8''noname.png\r\n"
         "Content-Type: image/png\r\n"
         "\r\n" +
         image +
         "\r\n"
         "------WebKitFormBoundary1234567890--\r\n";
}

class RNModuleUploadTest : public ModuleFixture {
 protected:
  // The module is made through the provider so that "registrate" can be called by name on the
  // builder, with JSON arguments, as the host would.
  void SetUp() override {
    ModuleFixture::SetUp();
    module = NewModule(builder);
  }

  static void UploadTo(const std::string& host) {
    Configure([&](platform::config::Settings& settings) { settings.uploadHost = host; });
    platform::http::SetExtraCaFile(HttpsTestServer::AuthorityFile());
  }

  // Calls "registrate" and waits for its settlement.
  std::shared_ptr<RecordedPromise> Registrate(const Json& args) {
    // The call returns before the upload is done, and the result arrives on another thread. The
    // time limit keeps a stuck upload from hanging here; callers then assert the state themselves.
    auto promise = builder.CallPromise("registrate", args);
    promise->Wait(std::chrono::seconds(20));
    return promise;
  }

  RecordingModuleBuilder builder;
  std::shared_ptr<RNModule> module;
};

TEST_F(RNModuleUploadTest, SendsTheItemAsItsFormAndResolvesWithAnyAnswer) {
  // Answers with an error status on purpose: any HTTP answer counts as success for the promise,
  // and its body becomes the value. Rejection is for requests that got no answer or were never
  // sent.
  HttpsTestServer server({.status = 500,
                          .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
                          .body = "등록 실패"});
  UploadTo(server.Host());
  // The s suffix matters: the bytes contain zeros, and a plain literal converted to a string would
  // stop at the first one, shortening the image.
  const std::string image = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
  const std::string info = R"({"name":"아메리카노","price":4500})";
  const auto bytes = std::vector<std::uint8_t>(image.begin(), image.end());

  const auto promise =
      Registrate(Json::array({"key-123", info, platform::system::ToBase64String(bytes)}));
  ASSERT_EQ(promise->Wait(), State::Resolved) << promise->Value().dump();
  EXPECT_EQ(promise->Value(), nlohmann::ordered_json::array({"등록 실패"}));
  // Settled by a worker, not by the thread that made the call.
  EXPECT_NE(promise->SettledOn(), std::this_thread::get_id());

  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].url, "/coffee");
  EXPECT_EQ(requests[0].Header("access"), std::vector<std::string>{"key-123"});
  EXPECT_EQ(requests[0].Header("Content-Type"),
            std::vector<std::string>{
                "multipart/form-data; boundary=\"----WebKitFormBoundary1234567890\""});
  // The image goes in as Base64 but must appear in the body as the decoded bytes, zeros included.
  EXPECT_EQ(requests[0].body, Form(info, image));
}

TEST_F(RNModuleUploadTest, EmptyTextsStillMakeAWholeRequest) {
  HttpsTestServer server;
  UploadTo(server.Host());
  // A null reads as the empty text: an empty "access", an empty item, an image of no bytes.
  const auto promise = Registrate(Json::array({nullptr, "", ""}));
  ASSERT_EQ(promise->Wait(), State::Resolved) << promise->Value().dump();
  // An answer without a body still resolves, with one empty text and not with an empty array.
  EXPECT_EQ(promise->Value(), nlohmann::ordered_json::array({""}));
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("access"), std::vector<std::string>{""});
  EXPECT_EQ(requests[0].body, Form("", ""));
}

TEST_F(RNModuleUploadTest, FailuresBeforeTheTransferRejectAndSendNothing) {
  HttpsTestServer server;
  UploadTo(server.Host());
  // Arguments that must fail, with the code and message the caller is given.
  struct Case {
    Json args;
    std::string code;
    std::string message;
  };
  // The colon of "data:" is the first character outside the alphabet. It is the fifth character,
  // so positions count from one. In the last case the image argument is missing, which is an
  // error, unlike an image given as empty text, which uploads as no bytes.
  const std::vector<Case> cases = {
      {Json::array({"a\r\nX-Injected: 1", "{}", "AAAA"}), "-2146233033",
       "The value of header \"access\" holds a line break, which header values cannot carry."},
      {Json::array({"key", "{}", "data:image/png;base64,AAAA"}), "-2146233033",
       "The input is not valid Base64 text: a character outside the Base64 alphabet at "
       "position 5."},
      {Json::array({"key", "{}"}), "-2147467261",
       "Value cannot be null. (Parameter 'base64Image')"},
  };
  for (const auto& [args, code, message] : cases) {
    const auto promise = Registrate(args);
    ASSERT_EQ(promise->Wait(), State::Rejected) << args.dump();
    EXPECT_EQ(promise->Value()[0]["code"], code) << args.dump();
    EXPECT_EQ(promise->Value()[0]["message"], message) << args.dump();
  }
  // Absent item information with an image can only come from a direct call.
  EXPECT_THROW(module->Registrate("key", std::nullopt, "AAAA"),
               platform::system::ArgumentNullException);

  // Clears the host after the module has already been used, which shows that each call looks at
  // the current settings.
  Configure([](platform::config::Settings& settings) { settings.uploadHost.reset(); });
  const auto unconfigured = Registrate(Json::array({"key", "{}", "AAAA"}));
  ASSERT_EQ(unconfigured->Wait(), State::Rejected);
  EXPECT_EQ(unconfigured->Value()[0]["message"],
            "The upload endpoint is not configured: set upload.host in the settings file.");

  // The same server was configured for all the rejected calls before the host was cleared, so one
  // check at the end covers them together.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RNModuleUploadTest, AnUnreachableServiceRejectsWithARequestFailure) {
  UploadTo("127.0.0.1:" + std::to_string(nobody.Port()));
  const auto promise = Registrate(Json::array({"key", "{}", "AAAA"}));
  ASSERT_EQ(promise->Wait(), State::Rejected);
  const auto error = promise->Value()[0];
  EXPECT_EQ(error["code"], "-2146233088");
  EXPECT_TRUE(error["message"].get<std::string>().starts_with(
      "An error occurred while sending the request: "))
      << error.dump();
  EXPECT_EQ(error["userInfo"], nullptr);
}

TEST_F(RNModuleUploadTest, OverlappingUploadsHaveAConnectionEach) {
  HttpsTestServer server({.body = "ok"});
  UploadTo(server.Host());
  // Both uploads are started before either is waited for, so that they can overlap.
  const auto first = builder.CallPromise("registrate", Json::array({"one", "{}", "AAAA"}));
  const auto second = builder.CallPromise("registrate", Json::array({"two", "{}", "AAAA"}));
  ASSERT_EQ(first->Wait(), State::Resolved);
  ASSERT_EQ(second->Wait(), State::Resolved);
  EXPECT_EQ(first->Value(), nlohmann::ordered_json::array({"ok"}));
  EXPECT_EQ(second->Value(), nlohmann::ordered_json::array({"ok"}));
  const auto requests = server.WaitForRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  // Different client ports mean separate connections. The requests may arrive in either order, so
  // the test does not tie a position to "one" or "two".
  EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

}  // namespace
}  // namespace MelvatroKiosk::testing
