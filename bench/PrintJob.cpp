// Timing program: a print job of 200 ids (401 exchanges with the print agent), from the
// JavaScript call "print" to its PrintEvent through the real Node.js bridge and the module,
// against a plain blocking C client making the same 401 exchanges with the same loopback
// agent. Runs of the two alternate, so both see the same machine load.
//
//   bench_print_job [NODE]
//
// Prints both medians in milliseconds, their ratio and the difference per exchange.
// MELVATRO_BENCH_ROUNDS sets the number of runs of each side (default 31).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "module/ReactPackageProvider.h"
#include "platform/react/JSValueArgs.h"
#include "platform/react/ReactNativeHost.h"
#include "platform/ui/MainView.h"

namespace {

using namespace platform::react;

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The print agent both sides talk to: one connection at a time, one read of the request, a
// short answer, then the end of the connection.
std::uint16_t StartAgent() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    Die("bench: agent");
  }
  std::thread([listener] {
    char request[4096];
    for (;;) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (recv(fd, request, sizeof request, 0) > 0) send(fd, "OK", 2, MSG_NOSIGNAL);
      close(fd);
    }
  }).detach();
  return ntohs(address.sin_port);
}

// One exchange the plain way: blocking connect, send, read to the agent's end (at most 2048
// bytes), close. Returns the number of bytes of the reply.
std::size_t PlainExchange(const sockaddr_in& agent, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&agent), sizeof agent) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    Die("bench: plain client");
  }
  char reply[2048];
  std::size_t received = 0;
  while (received < sizeof reply) {
    const auto n = read(fd, reply + received, sizeof reply - received);
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  close(fd);
  return received;
}

// The requests of a print job of `ids`, in the module's order.
std::vector<std::string> PrintJobRequests(const OptionalTextList& ids) {
  std::vector<std::string> requests{
      "setFileName;" + (std::filesystem::current_path() / "QRCodeSettings.txt").string()};
  for (const auto& id : ids.value_or(std::vector<OptionalText>{})) {
    const std::string text = id.value_or("");
    requests.push_back("setTagDts;" + text + "!!" + text);
    requests.push_back("TagPrint;_");
  }
  return requests;
}

// "plain(ids)" resolves with the nanoseconds the plain client took for that print job's
// exchanges; "finish(text)" hands over the result and ends the UI loop.
class BenchPackage final : public IReactPackageProvider {
 public:
  BenchPackage(std::uint16_t agentPort, platform::ui::MainView& view, std::string& result)
      : agent_(Loopback(agentPort)), view_(view), result_(result) {}

  void CreatePackage(IReactPackageBuilder& builder) override {
    builder.AddModule("Bench", [this](IReactModuleBuilder& module) -> std::shared_ptr<void> {
      module.AddMethod("plain", MethodReturnType::Promise,
                       [this](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
                              MethodResultCallback resolve, MethodResultCallback) {
                         OptionalTextList ids;
                         ReadArgs(*reader, ids);
                         WriteArgs(*writer, RunPlainClient(PrintJobRequests(ids)));
                         resolve(writer);
                       });
      module.AddMethod("finish", MethodReturnType::Void,
                       [this](const IJSValueReaderPtr& reader, const IJSValueWriterPtr&,
                              MethodResultCallback, MethodResultCallback) {
                         OptionalText text;
                         ReadArgs(*reader, text);
                         result_ = text.value_or("");
                         view_.Stop();
                       });
      return std::make_shared<int>(0);
    });
  }

 private:
  double RunPlainClient(const std::vector<std::string>& requests) const {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& request : requests) PlainExchange(agent_, request);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
  }

  sockaddr_in agent_;
  platform::ui::MainView& view_;
  std::string& result_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint16_t agentPort = StartAgent();
  // The module's test parameter: this agent, not a real one on 50000.
  setenv("MELVATRO_TEST_PRINT_AGENT_PORT", std::to_string(agentPort).c_str(), 1);

  platform::ui::MainView view;
  platform::ui::MainView::SetRunning(&view);
  std::string result;
  ReactNativeHost host;
  host.InstanceSettings().BundleRootPath(MELVATRO_BENCH_DIR);
  host.InstanceSettings().JavaScriptBundleFile("print");
  host.InstanceSettings().JavaScriptRuntimePath(argc > 1 ? argv[1] : "node");
  host.PackageProviders().push_back(std::make_shared<MelvatroKiosk::ReactPackageProvider>());
  host.PackageProviders().push_back(std::make_shared<BenchPackage>(agentPort, view, result));
  host.InstanceFailed([&](const std::string& reason) {
    std::fprintf(stderr, "bench: %s\n", reason.c_str());
    std::exit(1);
  });
  host.RunRootComponent("MelvatroKiosk");
  view.Run();

  const auto parsed = nlohmann::json::parse(result, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("print")) {
    std::fprintf(stderr, "bench: %s\n", result.c_str());
    return 1;
  }
  const double print = parsed["print"].get<double>() / 1e6;
  const double plain = parsed["plain"].get<double>() / 1e6;
  std::printf("print of %d ids, JS call to PrintEvent: median %.2f ms\n", parsed["ids"].get<int>(),
              print);
  std::printf("plain blocking C client, same exchanges: median %.2f ms\n", plain);
  std::printf("ratio: %.3f (%d runs each, interleaved); %.1f us more per exchange\n", print / plain,
              parsed["runs"].get<int>(),
              (print - plain) * 1e3 / (2 * parsed["ids"].get<int>() + 1));
  host.UnloadInstance();
  platform::ui::MainView::SetRunning(nullptr);
  return 0;
}
