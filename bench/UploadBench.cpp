// Timing program: "registrate" of a 32 MiB image through the whole kiosk (JS call to settled
// promise) against curl's command line sending the same multipart request to the same
// loopback HTTPS server, repetitions of the two alternating in one run; and the kiosk host's
// peak resident memory above its idle level during each upload.
//
//   bench_upload [REPETITIONS]   (default 21)
//
// Prints the medians of both sides, their ratio, and the memory against what the image needs
// (its Base64 text and its decoded bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/KioskProcess.h"
#include "tests/platform/http/HttpsTestServer.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> Numbers(const nlohmann::json& values) {
  return values.get<std::vector<double>>();
}

}  // namespace

int main(int argc, char** argv) {
  using MelvatroKiosk::testing::HttpsTestServer;
  using MelvatroKiosk::Testing::KioskProcess;
  const std::string repetitions = argc > 1 ? argv[1] : "21";

  HttpsTestServer server({.body = "ok", .keepBodies = false});
  std::string bundle;
  {
    std::FILE* file = std::fopen(MELVATRO_BENCH_DIR "/upload.bundle", "rb");
    if (!file) return std::perror("upload.bundle"), 1;
    char buffer[4096];
    while (const auto got = std::fread(buffer, 1, sizeof buffer, file)) bundle.append(buffer, got);
    std::fclose(file);
  }
  KioskProcess kiosk({
      .bundle = bundle,
      .settings = "[keys]\nsource = \"none\"\n[upload]\nhost = \"" + server.Host() +
                  "\"\n[tls]\nca_file = \"" + HttpsTestServer::AuthorityFile() + "\"\n",
      .environment = {{"BENCH_DIR", "{dir}"},
                      {"BENCH_CA", HttpsTestServer::AuthorityFile()},
                      {"BENCH_URL", server.Url("")},
                      {"BENCH_REPETITIONS", repetitions}},
  });
  if (kiosk.WaitForExit(std::chrono::minutes(10)) != 0) {
    std::fprintf(stderr, "bench: the kiosk did not end well\n%s", kiosk.Stderr().c_str());
    return 1;
  }
  const auto out = kiosk.Stdout();
  const auto at = out.rfind("result ");
  const auto result = at == std::string::npos
                          ? nlohmann::json()
                          : nlohmann::json::parse(out.substr(at + 7), nullptr, false);
  if (!result.is_object() || !result.contains("host")) {
    std::fprintf(stderr, "bench: %s%s", out.c_str(), kiosk.Stderr().c_str());
    return 1;
  }
  const double host = Median(Numbers(result["host"]));
  const double curl = Median(Numbers(result["curl"]));
  const auto peaks = Numbers(result["peaks"]);
  const double peak = Median(peaks) / kMiB;
  const double floor =
      (result["textBytes"].get<double>() + result["imageBytes"].get<double>()) / kMiB;
  std::printf("registrate, 32 MiB image, JS call to settled promise: median %.1f ms\n", host);
  std::printf("curl's command line, the same request:                median %.1f ms\n", curl);
  std::printf("ratio: %.2f (%zu repetitions each, alternating)\n", host / curl,
              result["host"].size());
  std::printf(
      "host's peak RSS above idle: median %.1f MiB (max %.1f MiB); "
      "Base64 text + bytes: %.1f MiB; ratio %.2f\n",
      peak, *std::max_element(peaks.begin(), peaks.end()) / kMiB, floor, peak / floor);
  return 0;
}
