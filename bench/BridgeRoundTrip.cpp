// Timing program: the median promise round trip through the React host's bridge, settled on
// the default worker pool the way "registrate" settles, against a plain pipe echo between the
// same two processes measured in the same run.
//
//   bench_bridge_roundtrip [NODE]
//
// Prints both medians in microseconds and their ratio.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "module/PromiseSettlement.h"
#include "platform/react/JSValueArgs.h"
#include "platform/react/ReactNativeHost.h"

namespace {

using namespace platform::react;

asio::awaitable<std::string> Echo(std::string text) {
  co_return text;
}

// Carries the outcome from the host's callbacks to main. Set stores the text under the mutex and
// wakes the waiter; a later Set replaces the text.
struct Result {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::string> text;
  void Set(std::string value) {
    std::lock_guard lock(mutex);
    text = std::move(value);
    ready.notify_all();
  }
};

class BenchPackage final : public IReactPackageProvider {
 public:
  explicit BenchPackage(Result& result) : result_(result) {}
  void CreatePackage(IReactPackageBuilder& builder) override {
    builder.AddModule("Bench", [this](IReactModuleBuilder& module) -> std::shared_ptr<void> {
      module.AddMethod("ping", MethodReturnType::Promise,
                       [](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
                          MethodResultCallback resolve, MethodResultCallback reject) {
                         OptionalText text;
                         ReadArgs(*reader, text);
                         MelvatroKiosk::SettleWhenDone([&] { return Echo(std::move(*text)); },
                                                       writer, resolve, reject);
                       });
      module.AddMethod("finish", MethodReturnType::Void,
                       [this](const IJSValueReaderPtr& reader, const IJSValueWriterPtr&,
                              MethodResultCallback, MethodResultCallback) {
                         OptionalText text;
                         ReadArgs(*reader, text);
                         result_.Set(text.value_or(""));
                       });
      return std::make_shared<int>(0);
    });
  }

 private:
  Result& result_;
};

// Puts one end of a new pipe at `childFd` (inherited by the runtime) and returns the other.
int PipeForChild(int childFd, bool childReads) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::perror("pipe2"), std::exit(1);
  for (int& fd : fds) {  // out of the way of the descriptors the runtime gets
    // Takes the lowest free descriptor from 10 up. If pipe2 gives 3 and 4 while 10 and 11 are
    // free, the ends become 10 and 11; with childReads true, 10 is copied to childFd and closed,
    // and 11 is returned. Without the lift, an end could already sit on a number that dup2 is
    // about to overwrite.
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    fd = lifted;
  }
  const int childEnd = childReads ? fds[0] : fds[1];
  const int ownEnd = childReads ? fds[1] : fds[0];
  dup2(childEnd, childFd);  // without close-on-exec: the runtime keeps it
  close(childEnd);
  return ownEnd;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // as the kiosk does: an ended runtime fails a write
  const int echoToChild = PipeForChild(5, true);
  const int echoFromChild = PipeForChild(6, false);
  std::thread echo([=] {
    char buffer[4096];
    for (;;) {
      const auto n = read(echoFromChild, buffer, sizeof buffer);
      if (n <= 0) return;
      if (write(echoToChild, buffer, static_cast<std::size_t>(n)) != n) return;
    }
  });
  echo.detach();

  Result result;
  ReactNativeHost host;
  host.InstanceSettings().BundleRootPath(MELVATRO_BENCH_DIR);
  host.InstanceSettings().JavaScriptBundleFile("roundtrip");
  host.InstanceSettings().JavaScriptRuntimePath(argc > 1 ? argv[1] : "node");
  host.PackageProviders().push_back(std::make_shared<BenchPackage>(result));
  host.InstanceFailed([&](const std::string& reason) { result.Set("failed: " + reason); });
  host.RunRootComponent("MelvatroKiosk");

  std::unique_lock lock(result.mutex);
  if (!result.ready.wait_for(lock, std::chrono::minutes(5),
                             [&] { return result.text.has_value(); })) {
    std::fprintf(stderr, "bench: no result within 5 minutes\n");
    return 1;
  }
  const auto parsed = nlohmann::json::parse(*result.text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("bridge")) {
    std::fprintf(stderr, "bench: %s\n", result.text->c_str());
    return 1;
  }
  const double bridge = parsed["bridge"].get<double>() / 1000.0;
  const double pipe = parsed["echo"].get<double>() / 1000.0;
  std::printf("promise round trip through the host: median %.1f us\n", bridge);
  std::printf("plain pipe echo:                     median %.1f us\n", pipe);
  std::printf("ratio: %.2f (%d samples each)\n", bridge / pipe, parsed["samples"].get<int>());
  lock.unlock();
  host.UnloadInstance();
  return 0;
}
