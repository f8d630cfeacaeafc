#pragma once
// Runs the App on the UI loop with its React host's JavaScript side replaced by a recorder,
// and the five component package classes replaced by providers that record their creation.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/react/JSRuntime.h"
#include "platform/react/ReactPackage.h"
#include "tests/support/TemporaryDirectory.h"

namespace MelvatroKiosk::testing {

inline const std::vector<std::string> kComponentPackages = {
    "ReactNativeAsyncStorage.ReactPackageProvider", "SliderWindows.ReactPackageProvider",
    "ReactNativePicker.ReactPackageProvider", "RNScreens.ReactPackageProvider",
    "RNSVG.ReactPackageProvider"};

// What the JavaScript side was told, shared by the runtime the host owns and the test.
struct JSRecord {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<nlohmann::json> messages;
  std::string bundlePath;
  std::vector<std::string> failures;

  // The "run" messages so far, once there are `count` of them (waits at most five seconds).
  std::vector<nlohmann::json> Runs(std::size_t count);
};

class RecordingJSRuntime final : public platform::react::JSRuntime {
 public:
  explicit RecordingJSRuntime(std::shared_ptr<JSRecord> record) : record_(std::move(record)) {}
  void Start(asio::io_context&, Sink&, const StartInfo& info) override;
  void Send(nlohmann::ordered_json message) override;
  void Stop() override {}

 private:
  std::shared_ptr<JSRecord> record_;
};

// A component package provider that notes its name and the length of the application's
// provider list when it was created.
class RecordingPackageProvider final : public platform::react::IReactPackageProvider {
 public:
  RecordingPackageProvider(std::string className, std::size_t listLength)
      : name(std::move(className)), listLengthAtCreation(listLength) {}
  void CreatePackage(platform::react::IReactPackageBuilder&) override {}
  std::string name;
  std::size_t listLengthAtCreation;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the application: `steps` run one after another on the UI loop, each once the work
  // the previous one queued has run (activations raised by a step are delivered before the
  // next step). The loop ends after the last step.
  void RunApp(std::vector<std::function<void()>> steps);

  App& TheApp();
  // Sets a companion that appends a mark to a file each time it starts.
  void UseMarkingCompanion();
  // Lines of the companion's mark file once it has `count` of them, waiting at most `wait`.
  std::vector<std::string> CompanionMarks(std::size_t count,
                                          std::chrono::milliseconds wait = std::chrono::seconds(5));

  melvatro::testing::TemporaryDirectory dir_{"melvatro-app"};
  std::filesystem::path marks_;
  std::shared_ptr<JSRecord> js_ = std::make_shared<JSRecord>();
};

}  // namespace MelvatroKiosk::testing
