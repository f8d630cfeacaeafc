#pragma once
// An application object for tests of the UI loop, and a way to run it.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/CoreWindow.h"

namespace platform::ui {

// Records what the platform delivers to it.
class RecordingApplication : public Application {
 public:
  RecordingApplication() = default;
  ~RecordingApplication() override { ++destroyed; }

  std::vector<std::string> activations;
  static inline int destroyed = 0;
  std::function<void()> onLaunched;

 protected:
  void OnLaunched(const LaunchActivatedEventArgs& e) override {
    activations.push_back("launch '" + e.Arguments() + "'");
    if (onLaunched) onLaunched();
  }
  void OnActivated(const IActivatedEventArgs& e) override {
    activations.push_back("activation " + std::to_string(static_cast<int>(e.Kind())));
  }
};

inline RecordingApplication* Recording() {
  return static_cast<RecordingApplication*>(Application::Current());
}

// Runs the application; `body` runs on the UI loop after the queued activations, and the loop
// ends once the work that `body` queued has run. `create` makes the application object.
inline void RunApplication(
    const std::function<void()>& body,
    const std::function<void()>& create = [] { new RecordingApplication(); }) {
  Application::Start([&](const ApplicationInitializationCallbackParams&) {
    create();
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&] {
      body();
      dispatcher.RunAsync(CoreDispatcherPriority::Normal, [] { Application::Quit(); });
    });
  });
}

// Runs each step as a later turn of the loop than the one before, so that what a step posted
// has run when the next one starts.
inline void RunSteps(std::vector<std::function<void()>> steps) {
  std::function<void(std::size_t)> next = [&](std::size_t at) {
    if (at == steps.size()) {
      Application::Quit();
      return;
    }
    steps[at]();
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&, at] {
      dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&, at] { next(at + 1); });
    });
  };
  Application::Start([&](const ApplicationInitializationCallbackParams&) {
    new RecordingApplication();
    CoreApplication::MainView().CoreWindow().Dispatcher().RunAsync(CoreDispatcherPriority::Normal,
                                                                   [&] { next(0); });
  });
}

}  // namespace platform::ui
