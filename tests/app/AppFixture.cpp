#include "tests/app/AppFixture.h"

#include <unistd.h>

#include <fstream>
#include <thread>

#include "app/AppResources.h"
#include "platform/launcher/FullTrustProcessLauncher.h"
#include "platform/react/HostOptions.h"
#include "platform/react/RuntimeClass.h"
#include "platform/ui/Application.h"
#include "platform/ui/CoreWindow.h"

namespace MelvatroKiosk::testing {

using platform::ui::Application;

std::vector<nlohmann::json> JSRecord::Runs(std::size_t count) {
  std::unique_lock lock(mutex);
  std::vector<nlohmann::json> runs;
  // The list is rebuilt from scratch on each wake-up, under the lock. After a timeout the shorter
  // list is returned, so callers check the size before indexing.
  changed.wait_for(lock, std::chrono::seconds(5), [&] {
    runs.clear();
    for (const auto& message : messages) {
      if (message.value("type", "") == "run") runs.push_back(message);
    }
    return runs.size() >= count;
  });
  return runs;
}

void RecordingJSRuntime::Start(asio::io_context&, Sink&, const StartInfo& info) {
  std::lock_guard lock(record_->mutex);
  record_->bundlePath = info.bundlePath;
}

void RecordingJSRuntime::Send(nlohmann::ordered_json message) {
  {
    std::lock_guard lock(record_->mutex);
    record_->messages.emplace_back(std::move(message));
  }
  record_->changed.notify_all();
}

void AppFixture::SetUp() {
  marks_ = dir_ / "companion-marks";

  platform::react::SetHostOptions({.bundleRootPath = dir_.Path().string()});

  for (const auto& name : kComponentPackages) {
    platform::react::RuntimeClass::Register<platform::react::IReactPackageProvider>(name, [name] {
      auto* app = dynamic_cast<platform::react::ReactApplication*>(Application::Current());
      return std::make_shared<RecordingPackageProvider>(name,
                                                        app ? app->PackageProviders().size() : 0);
    });
  }
  RegisterAppResources();
}

void AppFixture::TearDown() {
  platform::react::SetHostOptions({});
  platform::launcher::SetCompanionCommand({});
}

void AppFixture::UseMarkingCompanion() {
  platform::launcher::SetCompanionCommand({"sh", "-c", "echo started >> \"$0\"", marks_.string()});
}

App& AppFixture::TheApp() {
  // Valid only while an App is the current application, which means from within a step.
  return *dynamic_cast<App*>(Application::Current());
}

void AppFixture::RunApp(std::vector<std::function<void()>> steps) {
  // The lambdas hold next and steps by reference, which works because Start returns only after the
  // loop has ended. The index is captured by value, as the parameter is gone by the time they run.
  std::function<void(std::size_t)> next = [&](std::size_t at) {
    if (at == steps.size()) {
      Application::Quit();
      return;
    }
    steps[at]();
    // Activations raised by the step are queued behind this, so they come first.
    auto& dispatcher = platform::ui::CoreApplication::MainView().CoreWindow().Dispatcher();
    dispatcher.RunAsync(platform::ui::CoreDispatcherPriority::Normal, [&, at] {
      // The second hop lets work queued by the first round run as well: a step queues A, A queues
      // B behind the first hop, and the second hop lands behind B.
      dispatcher.RunAsync(platform::ui::CoreDispatcherPriority::Normal, [&, at] { next(at + 1); });
    });
  };
  Application::Start([&](const platform::ui::ApplicationInitializationCallbackParams&) {
    auto* app = new App();
    // Captured as a shared pointer by both lambdas below, so the record lives as long as either of
    // them.
    auto js = js_;
    app->Host()->JavaScriptRuntimeFactory(
        [js] { return std::make_unique<RecordingJSRuntime>(js); });
    app->Host()->InstanceFailed([js](const std::string& reason) {
      std::lock_guard lock(js->mutex);
      js->failures.push_back(reason);
    });
    // Posted instead of called, so the first step runs on the loop after this callback has
    // finished.
    platform::ui::CoreApplication::MainView().CoreWindow().Dispatcher().RunAsync(
        platform::ui::CoreDispatcherPriority::Normal, [&] { next(0); });
  });
}

std::vector<std::string> AppFixture::CompanionMarks(std::size_t count,
                                                    std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<std::string> lines;
  do {
    // The whole file is read anew each time; a file that does not exist yet gives no lines. More
    // lines than asked for are returned too, so an exact match in a test notices extra starts.
    lines.clear();
    std::ifstream in(marks_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return lines;
}

}  // namespace MelvatroKiosk::testing
