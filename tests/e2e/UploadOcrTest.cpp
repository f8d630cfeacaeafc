// Item upload and OCR through the whole program: a bundle under Node.js calls the native
// module, which talks to a real HTTPS server on loopback and runs the configured picker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/KioskProcess.h"
#include "tests/platform/http/HttpsTestServer.h"
#include "tests/platform/net/UnusedPort.h"
#include "tests/support/ProcessEnd.h"

namespace MelvatroKiosk::Testing {
namespace {

using MelvatroKiosk::testing::HttpsTestServer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kSecret = "c2VjcmV0LXZhbHVlLWZvci10aGUtZW5kLXRvLWVuZC0x";

// Names the test server's authority so that the kiosk accepts its certificate. `rest` lands behind
// the [tls] table and therefore has to open with a table header of its own; a bare key would
// become part of [tls].
std::string Settings(const std::string& rest) {
  return "[keys]\nsource = \"none\"\n[tls]\nca_file = \"" + HttpsTestServer::AuthorityFile() +
         "\"\n" + rest;
}

// The second call starts only once the first has resolved, and exit() only once the second has
// settled, so the order of the output lines is fixed.
TEST(UploadOcr, RegistrateResolvesWithTheAnswerOrRejectsWithTheHostsError) {
  HttpsTestServer server({.status = 201, .body = R"({"id":7})"});
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules } = require('react-native');
        const m = NativeModules.RNModule;
        m.registrate('key-1', '{"name":"라떼"}', 'iVBORw0KGgo=')
          .then((text) => {
            console.log('resolved ' + JSON.stringify(text));
            return m.registrate('key-1', '{}', 'not Base64!');
          })
          .then(() => console.log('resolved again'), (e) => {
            console.log('rejected ' + JSON.stringify([e.code, e.message, e.userInfo]));
            m.exit();
          });
      )",
      .settings = Settings("[upload]\nhost = \"" + server.Host() + "\"\n"),
  });
  // Reached only if the second call rejects: its success branch logs a line but doesn't call
  // exit().
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  // The code is the HRESULT of .NET's FormatException in decimal. Position 11 counts from one and
  // is the "!" of "not Base64!"; the space at position 4 isn't what gets reported.
  EXPECT_EQ(kiosk.Stdout(),
            "resolved \"{\\\"id\\\":7}\"\n"
            "rejected [\"-2146233033\",\"The input is not valid Base64 text: a character "
            "outside the Base64 alphabet at position 11.\",null]\n");
  // Two calls, one request: the text that isn't Base64 is refused before anything is sent.
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "/coffee");
  EXPECT_EQ(requests[0].Header("access"), std::vector<std::string>{"key-1"});
  EXPECT_NE(requests[0].body.find("\r\n\r\n{\"name\":\"라떼\"}\r\n"), std::string::npos);
  // The image travels as raw bytes, not as Base64: "iVBORw0KGgo=" decodes to the eight bytes 89 50
  // 4E 47 0D 0A 1A 0A, the PNG signature. The last CRLF in the pattern belongs to the multipart
  // framing.
  EXPECT_NE(requests[0].body.find("\r\n\r\n\x89PNG\r\n\x1a\n\r\n"), std::string::npos);
}

// "{}" and "AAAA" are valid arguments, which leaves the missing host as the reason for the
// rejection.
TEST(UploadOcr, RegistrateWithoutAnUploadHostSaysWhichSettingIsMissing) {
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules } = require('react-native');
        NativeModules.RNModule.registrate('k', '{}', 'AAAA').catch((e) => {
          console.log(e.message);
          NativeModules.RNModule.exit();
        });
      )",
      .settings = Settings(""),
  });
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  EXPECT_EQ(kiosk.Stdout(),
            "The upload endpoint is not configured: set upload.host in the settings file.\n");
}

std::size_t ThreadsOf(pid_t pid) {
  const auto tasks = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task");
  return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// Uploads that wait on a service that never answers share the host's threads: as many run with
// 300 of them waiting as with 3, and SIGTERM still ends the host.
TEST(UploadOcr, WaitingUploadsTakeNoThreadEachAndSigtermStillEndsTheHost) {
  HttpsTestServer server({.mode = HttpsTestServer::Mode::Silent, .keepBodies = false});
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules } = require('react-native');
        const fs = require('fs');
        const upload = (count) => {
          for (let i = 0; i < count; i++) {
            NativeModules.RNModule.registrate('k', '{}', 'AAAA').then(
              () => console.log('resolved'), (e) => console.log(e.message));
          }
        };
        upload(3);
        const waitForMore = setInterval(() => {
          if (fs.existsSync(process.env.MORE)) {
            clearInterval(waitForMore);
            upload(297);
          }
        }, 20);
      )",
      .settings = Settings("[upload]\nhost = \"" + server.Host() + "\"\n"),
      .environment = {{"MORE", "{dir}/more"}},
  });
  ASSERT_EQ(server.WaitForRequests(3, std::chrono::seconds(60)).size(), 3u) << kiosk.Stderr();
  const std::size_t withThree = ThreadsOf(kiosk.Pid());
  std::ofstream(kiosk.Directory() / "more").close();
  ASSERT_EQ(server.WaitForRequests(300, std::chrono::seconds(120)).size(), 300u) << kiosk.Stderr();
  EXPECT_EQ(ThreadsOf(kiosk.Pid()), withThree);

  kiosk.Signal(SIGTERM);
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  EXPECT_EQ(kiosk.Stdout(), "");
}

// Three runs of "file": the picker cancels, then picks; the third run meets a service that
// is gone.
TEST(UploadOcr, FileReportsCancelImageAndAnswerAndNetworkFailure) {
  HttpsTestServer server({.headers = {{"Content-Type", "application/json; charset=utf-8"}},
                          .body = R"({"result":"아메리카노"})"});
  const std::string endpoint = server.Url(
      "/custom/v1/38402/"
      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff/infer");
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules, DeviceEventEmitter } = require('react-native');
        let runs = 0;
        DeviceEventEmitter.addListener('GetImageBase64',
          (value) => console.log('GetImageBase64 ' + JSON.stringify(value)));
        DeviceEventEmitter.addListener('GetResultOCR', (value) => {
          console.log('GetResultOCR ' + JSON.stringify(value));
          if (++runs < 2) NativeModules.RNModule.file();
          else NativeModules.RNModule.exit();
        });
        NativeModules.RNModule.file();
      )",
      .settings = Settings(
          "[ocr]\nendpoint = \"" + endpoint +
          "\"\n[picker]\ncommand = [\"sh\", \"-c\", "
          "\"if [ -e \\\"$0\\\" ]; then printf '%s\\\\n' \\\"$1\\\"; else touch \\\"$0\\\"; exit "
          "1; fi\", \"{dir}/picked-once\", \"{dir}/receipt.png\"]\n"),
      .environment = {{"MELVATRO_OCR_SECRET", kSecret}},
      .files = {{"receipt.png", "PNGDATA"}},
  });
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  EXPECT_EQ(kiosk.Stdout(),
            "GetResultOCR \"\"\n"
            "GetImageBase64 \"UE5HREFUQQ==\"\n"
            "GetResultOCR \"{\\\"result\\\":\\\"아메리카노\\\"}\"\n");
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-OCR-SECRET"), std::vector<std::string>{kSecret});
  EXPECT_NE(requests[0].body.find("\"images\":[{\"format\":\"png\",\"name\":\"receipt.png\"}]"),
            std::string::npos);
  EXPECT_EQ(kiosk.Stderr().find(kSecret), std::string::npos);

  const platform::net::testing::UnusedPort nobody;
  KioskProcess offline({
      .bundle = R"(
        const { NativeModules, DeviceEventEmitter } = require('react-native');
        DeviceEventEmitter.addListener('GetImageBase64', () => console.log('GetImageBase64'));
        DeviceEventEmitter.addListener('GetResultOCR', (value) => {
          console.log(JSON.stringify(value));
          NativeModules.RNModule.exit();
        });
        NativeModules.RNModule.file();
      )",
      .settings = Settings("[ocr]\nendpoint = \"https://127.0.0.1:" +
                           std::to_string(nobody.Port()) + "/infer\"\nsecret = \"" + kSecret +
                           "\"\n[picker]\ncommand = [\"printf\", \"%s\", \"{dir}/a.png\"]\n"),
      .files = {{"a.png", "A"}},
  });
  EXPECT_EQ(offline.WaitForExit(), 0) << offline.Stderr();
  EXPECT_EQ(offline.Stdout(),
            "\"[error]네트워크가 원활하지 않습니다.\\n연결 상태 확인 후 다시 시도해주세요.\"\n");
  EXPECT_EQ(offline.Stderr().find(kSecret), std::string::npos);
}

// The secret goes to the OCR service and to no child: the JavaScript runtime, the companion
// and the picker start without it. The picker is `env` itself: what it prints comes back as
// the failed pick's message.
TEST(UploadOcr, NoChildGetsTheOcrSecretInItsEnvironment) {
  KioskProcess kiosk({
      .bundle = R"(
        const { NativeModules, DeviceEventEmitter } = require('react-native');
        console.log('in JavaScript: ' + ('MELVATRO_OCR_SECRET' in process.env));
        DeviceEventEmitter.addListener('GetResultOCR', (value) => {
          console.log(value);
          NativeModules.RNModule.exit();
        });
        NativeModules.RNModule.file();
      )",
      .settings = Settings(
          "[ocr]\nendpoint = \"https://127.0.0.1:1/infer\"\n[picker]\ncommand = [\"env\"]\n"
          "[companion]\ncommand = [\"sh\", \"-c\", \"env > \\\"$0.tmp\\\"; mv \\\"$0.tmp\\\" "
          "\\\"$0\\\"\", \"{dir}/companion.env\"]\n"),
      .environment = {{"MELVATRO_OCR_SECRET", kSecret}},
  });
  EXPECT_EQ(kiosk.WaitForExit(), 0) << kiosk.Stderr();
  const std::string out = kiosk.Stdout();
  EXPECT_THAT(out, StartsWith("in JavaScript: false\n[error]cannot open "));
  EXPECT_THAT(out, HasSubstr("HOME="));  // the picker's environment
  EXPECT_THAT(out, Not(HasSubstr("MELVATRO_OCR_SECRET")));
  EXPECT_THAT(out, Not(HasSubstr(kSecret)));

  const auto companionEnv = kiosk.Directory() / "companion.env";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(companionEnv) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream file(companionEnv);
  const std::string environment((std::istreambuf_iterator<char>(file)), {});
  EXPECT_THAT(environment, HasSubstr("HOME="));
  EXPECT_THAT(environment, Not(HasSubstr("MELVATRO_OCR_SECRET")));
}

// The picker (a shell) and the child it started (a sleep) both end with the kiosk, whether
// the application calls "exit" or SIGTERM ends it.
TEST(UploadOcr, APickerStillOpenWhenTheKioskEndsIsEndedWithItsChildren) {
  for (const std::string end : {"exit", "SIGTERM"}) {
    KioskProcess kiosk({
        .bundle = R"(
          const { NativeModules } = require('react-native');
          NativeModules.RNModule.file();
          const fs = require('fs');
          const waitForPicker = setInterval(() => {
            if (fs.existsSync(process.env.PICKER_PIDS)) {
              clearInterval(waitForPicker);
              if (process.env.END === 'exit') NativeModules.RNModule.exit();
              else console.log('picker open');
            }
          }, 20);
        )",
        .settings = Settings(
            "[ocr]\nendpoint = \"https://127.0.0.1:1/infer\"\nsecret = \"s\"\n"
            "[picker]\ncommand = [\"sh\", \"-c\", \"sleep 300 & echo $$ $! > \\\"$0.tmp\\\"; mv "
            "\\\"$0.tmp\\\" \\\"$0\\\"; wait\", \"{dir}/picker.pids\"]\n"),
        .environment = {{"PICKER_PIDS", "{dir}/picker.pids"}, {"END", end}},
    });
    if (end == "SIGTERM") {
      ASSERT_TRUE(kiosk.WaitForStdout("picker open\n")) << kiosk.Stderr();
      kiosk.Signal(SIGTERM);
    }
    EXPECT_EQ(kiosk.WaitForExit(), 0) << end << ": " << kiosk.Stderr();
    std::ifstream file(kiosk.Directory() / "picker.pids");
    pid_t picker = 0;
    pid_t child = 0;
    ASSERT_TRUE(file >> picker >> child) << end;
    EXPECT_TRUE(melvatro::testing::WaitForProcessEnd(picker, std::chrono::seconds(10))) << end;
    EXPECT_TRUE(melvatro::testing::WaitForProcessEnd(child, std::chrono::seconds(10))) << end;
  }
}

}  // namespace
}  // namespace MelvatroKiosk::Testing
