#pragma once
// What a module needs around it in a test: the kiosk's settings, a picker that cancels, a main
// view whose loop the test drives, a simulated relay bus, a loopback port where nothing
// listens, and the package registered with a recording host.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "module/RNModule.h"
#include "module/ReactPackageProvider.h"
#include "platform/config/Settings.h"
#include "platform/hid/InMemoryHidBackend.h"
#include "platform/http/HttpOptions.h"
#include "platform/pickers/FileOpenPicker.h"
#include "platform/ui/MainView.h"
#include "tests/module/RecordingHost.h"
#include "tests/platform/net/UnusedPort.h"

namespace MelvatroKiosk::testing {

inline constexpr const char* kSecret = "aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29y";

class ModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::config::Settings settings;
    settings.ocrEndpoint = "https://ocr.example.com/custom/v1/38402/token/infer";
    settings.ocrSecret = kSecret;
    platform::config::Settings::SetCurrent(settings);
    // A pick is a cancel unless a test says otherwise: no dialog ever opens.
    platform::pickers::SetPickerCommand({"false"});
    platform::ui::MainView::SetRunning(&view);
    platform::hid::SetCurrentBackend(relays);
    ReactPackageProvider().CreatePackage(package);
  }
  void TearDown() override {
    platform::hid::SetCurrentBackend(nullptr);
    platform::ui::MainView::SetRunning(nullptr);
    platform::config::Settings::SetCurrent({});
    platform::http::SetExtraCaFile(std::nullopt);
  }

  // Asks the registered provider for one more module object, as the host does. Its print agent
  // port is `nobody`'s.
  std::shared_ptr<RNModule> NewModule(RecordingModuleBuilder& builder) {
    EXPECT_EQ(package.modules.size(), 1u);
    auto module = std::static_pointer_cast<RNModule>(package.modules.at(0).second(builder));
    module->PrintAgentPort(nobody.Port());
    return module;
  }

  // Runs what was posted to the main view; returns how many handlers ran.
  std::size_t RunPosted() {
    view.Io().restart();
    return view.Io().poll();
  }

  // Runs the main view's loop until `done` holds (true) or `limit` has passed (false).
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      view.Io().restart();
      view.Io().run_one_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Changes the kiosk's settings; modules made afterwards read them.
  static void Configure(const std::function<void(platform::config::Settings&)>& change) {
    auto settings = platform::config::Settings::Current();
    change(settings);
    platform::config::Settings::SetCurrent(settings);
  }

  // No service listens here, no print agent either: the port of every module NewModule makes.
  platform::net::testing::UnusedPort nobody;
  platform::ui::MainView view;
  std::shared_ptr<platform::hid::InMemoryHidBackend> relays =
      std::make_shared<platform::hid::InMemoryHidBackend>();
  RecordingPackageBuilder package;
};

}  // namespace MelvatroKiosk::testing
