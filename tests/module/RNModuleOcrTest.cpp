// "file" against a real HTTPS server on loopback, with scripted picker commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "module/RNModule.h"
#include "platform/system/Base64.h"
#include "tests/module/ModuleFixture.h"
#include "tests/platform/http/HttpsTestServer.h"

namespace MelvatroKiosk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The whole result text for an exchange that fails on the network, whatever the cause; other
// failures carry their own message behind "[error]".
const std::string kNetworkFailure =
    "[error]네트워크가 원활하지 않습니다.\n연결 상태 확인 후 다시 시도해주세요.";

std::string Base64(const std::string& bytes) {
  return platform::system::ToBase64String(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

class RNModuleOcrTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    platform::http::SetExtraCaFile(HttpsTestServer::AuthorityFile());
    char pattern[] = "/tmp/melvatro-ocr-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir);
    ModuleFixture::TearDown();
  }

  // Writes a file to pick and returns its path.
  std::string File(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // picker can name it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Stands in for a dialog: a command that prints the path and a line end and exits with 0 counts
  // as a pick.
  static std::vector<std::string> Picking(const std::string& path) {
    return {"printf", "%s\n", path};
  }

  static std::string Endpoint(std::uint16_t port) {
    return "https://127.0.0.1:" + std::to_string(port) + "/custom/v1/38402/" + kToken + "/infer";
  }

  // Makes the module with these settings and `picker` as the picker command, and binds its
  // events. The test server's authority is trusted unless a test says otherwise.
  void Start(const std::function<void(platform::config::Settings&)>& change,
             std::vector<std::string> picker) {
    Configure(change);
    platform::pickers::SetPickerCommand(std::move(picker));
    // A module of its own, as the host would make for a new instance.
    builder = std::make_unique<RecordingModuleBuilder>();
    module = NewModule(*builder);
    builder->Initialize(context);
  }
  void Start(std::uint16_t port, std::vector<std::string> picker) {
    Start([&](platform::config::Settings& settings) { settings.ocrEndpoint = Endpoint(port); },
          std::move(picker));
  }

  // Calls "file" and runs the UI loop until GetResultOCR has come; returns every event of
  // the run as [name, value].
  std::vector<std::pair<std::string, std::string>> RunFile() {
    // Events of earlier runs stay in the list, so this run's part starts at the present size.
    const std::size_t before = context->Events().size();
    builder->CallVoid("file", nlohmann::json::array());
    // GetResultOCR is the last event of a run, with or without an image before it, so its arrival
    // marks the end. EXPECT is used because ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(RunUntil([&] {
      const auto events = context->Events();
      return events.size() > before && events.back().name == "GetResultOCR";
    }));
    std::vector<std::pair<std::string, std::string>> run;
    const auto events = context->Events();
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i].emitter, "RCTDeviceEventEmitter");
      EXPECT_TRUE(events[i].value.is_string()) << events[i].value.dump();
      run.emplace_back(events[i].name, events[i].value.get<std::string>());
    }
    return run;
  }

  using Events = std::vector<std::pair<std::string, std::string>>;

  fs::path dir;
  std::unique_ptr<RecordingModuleBuilder> builder;
  std::shared_ptr<RecordingReactContext> context = std::make_shared<RecordingReactContext>();
  std::shared_ptr<RNModule> module;
};

TEST_F(RNModuleOcrTest, SendsThePickedFileWithItsDescriptionThenReportsImageAndAnswer) {
  const std::string answer = R"({"images":[{"inferResult":"SUCCESS","fields":[]}]})";
  HttpsTestServer server({.headers = {{"Content-Type", "application/json"}}, .body = answer});
  // The suffix s keeps the zero byte and what follows it; a plain literal would end after "jpeg".
  // The line break and the dashes imitate multipart framing inside the content, which has to pass
  // unchanged.
  const std::string bytes = "\xFF\xD8\xFF\xE0 jpeg\0\r\n--data"s;
  Start(server.Port(), Picking(File("영수증 1.JPG", bytes)));

  // The two times enclose the first run only, whose timestamp is checked below.
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(RunFile(), (Events{{"GetImageBase64", Base64(bytes)}, {"GetResultOCR", answer}}));
  const auto after = std::chrono::system_clock::now();
  // The same module runs twice, to show that nothing is left over from the first run and that the
  // boundary is made anew.
  EXPECT_EQ(RunFile(), (Events{{"GetImageBase64", Base64(bytes)}, {"GetResultOCR", answer}}));

  const auto requests = server.WaitForRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> boundaries;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "/custom/v1/38402/"s + kToken + "/infer");
    EXPECT_EQ(request.Header("X-OCR-SECRET"), std::vector<std::string>{kSecret});
    const auto type = request.Header("Content-Type");
    ASSERT_EQ(type.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        type[0], match,
        std::regex("multipart/form-data; boundary=\"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                   "[0-9a-f]{4}-[0-9a-f]{12})\"")))
        << type[0];
    boundaries.push_back(match[1]);
  }
  EXPECT_NE(boundaries[0], boundaries[1]);

  // The first request, byte for byte, with the time it was made.
  const auto& body = requests[0].body;
  std::smatch timestamp;
  ASSERT_TRUE(std::regex_search(body, timestamp, std::regex("\"timestamp\":([0-9]+),")));
  // Cut to whole seconds like the timestamp itself. A run that starts at 10.9 and is stamped 10
  // would otherwise seem to lie before its start.
  const auto seconds = [](auto time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  };
  EXPECT_GE(std::stoll(timestamp[1]), seconds(before));
  EXPECT_LE(std::stoll(timestamp[1]), seconds(after));
  const std::string& b = boundaries[0];
  // The file name appears in three forms: as a Base64 encoded word in "filename", percent-encoded
  // in "filename*", where the space becomes %20, and as plain UTF-8 in the JSON. The file part
  // comes before the message part, and the closing boundary ends in two more dashes.
  EXPECT_EQ(body, "--" + b +
                      "\r\n"
                      "Content-Disposition: form-data; name=\"file\"; "
                      "filename=\"=?utf-8?B?" +
                      Base64("영수증 1.JPG") +
                      "?=\"; filename*=utf-8''%EC%98%81%EC%88%98%EC%A6%9D%201.JPG\r\n"
                      "Content-Type: application/octet-stream\r\n"
                      "\r\n" +
                      bytes + "\r\n--" + b +
                      "\r\n"
                      "Content-Disposition: form-data; name=\"message\"\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "\r\n"
                      "{\"version\":\"V1\",\"requestId\":\"1234\",\"timestamp\":" +
                      timestamp[1].str() +
                      ",\"templateIds\":\"36044\",\"images\":[{\"format\":\"JPG\","
                      "\"name\":\"영수증 1.JPG\"}]}\r\n--" +
                      b + "--\r\n");
}

// The status doesn't decide the outcome: the body of a 400 answer is reported as the result. An
// empty file still raises GetImageBase64, with the empty text.
TEST_F(RNModuleOcrTest, AnEmptyFileAndAnErrorAnswerArePassedOn) {
  HttpsTestServer server({.status = 400, .body = R"({"code":"0011","message":"bad"})"});
  Start(server.Port(), Picking(File("empty.png", "")));
  EXPECT_EQ(RunFile(), (Events{{"GetImageBase64", ""},
                               {"GetResultOCR", R"({"code":"0011","message":"bad"})"}}));
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  // The headers end with a blank line, and the CRLF of the next boundary follows at once: three
  // line breaks in a row mean a part of zero bytes.
  EXPECT_NE(requests[0].body.find("application/octet-stream\r\n\r\n\r\n--"), std::string::npos);
}

TEST_F(RNModuleOcrTest, ACancelledPickReportsTheEmptyTextAndSendsNothing) {
  HttpsTestServer server;
  // "false" prints nothing and exits with 1, which counts as a cancel; other exit statuses are
  // errors.
  Start(server.Port(), {"false"});
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR", ""}}));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RNModuleOcrTest, FailuresOfTheExchangeGiveTheFixedNetworkText) {
  EXPECT_EQ(
      std::u16string(u"[error]네트워크가 원활하지 않습니다.\n연결 상태 확인 후 다시 시도해주세요.")
          .size(),
      45u);
  const auto picked = File("a.png", "png");
  Start(nobody.Port(), Picking(picked));
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR", kNetworkFailure}}));

  HttpsTestServer dropping({.mode = HttpsTestServer::Mode::Reset});
  Start(dropping.Port(), Picking(picked));
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR", kNetworkFailure}}));

  HttpsTestServer untrusted;
  platform::http::SetExtraCaFile(std::nullopt);
  Start(untrusted.Port(), Picking(picked));
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR", kNetworkFailure}}));
}

TEST_F(RNModuleOcrTest, OtherFailuresGiveErrorAndTheirMessage) {
  const auto picked = File("a.png", "png");

  HttpsTestServer silent({.mode = HttpsTestServer::Mode::Silent});
  Start(silent.Port(), Picking(picked));
  // Set on this module's client, so it has to come between Start(), which makes a new module, and
  // the run. It spares the test the full time-out.
  module->OcrHttpClient().Timeout(300ms);
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR",
                                "[error]The request was cancelled: no complete answer came "
                                "within the time-out of 300 milliseconds."}}));

  // The exchange itself succeeds here; the answer just can't be turned into text, so the message
  // names the character set and not the network.
  HttpsTestServer klingon({.headers = {{"Content-Type", "text/plain; charset=klingon"}}});
  Start(klingon.Port(), Picking(picked));
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR",
                                "[error]The character set \"klingon\" that the answer declares "
                                "is not known."}}));

  HttpsTestServer server({.body = "answer"});
  // Status 3 is neither a pick nor a cancel, so the run fails with the command's name and status.
  Start(server.Port(), {"sh", "-c", "exit 3"});
  EXPECT_EQ(RunFile(),
            (Events{{"GetResultOCR", "[error]picker.command sh ended with exit status 3"}}));
  // The picker succeeds but names a directory, which is refused before anything is sent.
  Start(server.Port(), Picking(dir.string()));
  EXPECT_EQ(RunFile(),
            (Events{{"GetResultOCR", "[error]" + dir.string() + " is not a regular file"}}));

  // An unbound GetImageBase64 fails the run after the answer.
  Start(server.Port(), Picking(picked));
  // Takes away the handler that Initialize() has bound, so the failure comes when the image is to
  // be reported.
  module->GetImageBase64(nullptr);
  EXPECT_EQ(
      RunFile(),
      (Events{{"GetResultOCR", "[error]Object reference not set to an instance of an object."}}));
  // The two runs before this one ended without a request to this server, so the one request is
  // from the last run: it was sent although the run then failed.
  EXPECT_EQ(server.WaitForRequests(1).size(), 1u);
}

// Its Base64 text would not fit in a JavaScript string; the file is not read (it is sparse
// here), and nothing is sent.
TEST_F(RNModuleOcrTest, AFileOverTheLimitIsRefusedBeforeAnythingIsSent) {
  HttpsTestServer server;
  const auto picked = File("huge.png", "");
  ASSERT_EQ(truncate(picked.c_str(), 256 * 1024 * 1024 + 1), 0);
  Start(server.Port(), Picking(picked));
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR",
                                "[error]The file is too large for OCR: it holds 268435457 bytes, "
                                "more than 268435456 (256 MiB)."}}));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RNModuleOcrTest, MissingSettingsFailTheRunBeforeThePickerOpens) {
  const auto mark = dir / "picker-ran";
  const std::vector<std::string> picker = {"sh", "-c", "touch \"$0\"; exit 1", mark.string()};
  Start([](platform::config::Settings& settings) { settings.ocrEndpoint.reset(); }, picker);
  EXPECT_EQ(RunFile(),
            (Events{{"GetResultOCR",
                     "[error]OCR is not configured: set ocr.endpoint in the settings file."}}));

  Start(
      [&](platform::config::Settings& settings) {
        settings.ocrEndpoint = Endpoint(nobody.Port());
        settings.ocrSecret.reset();
      },
      picker);
  EXPECT_EQ(RunFile(), (Events{{"GetResultOCR",
                                "[error]OCR is not configured: set ocr.secret in the settings "
                                "file, or MELVATRO_OCR_SECRET."}}));
  EXPECT_FALSE(fs::exists(mark));
}

}  // namespace
}  // namespace MelvatroKiosk::testing
