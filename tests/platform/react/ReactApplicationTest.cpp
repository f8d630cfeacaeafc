/*
 * Exercises the application base class: what it puts into the window on a launch or another
 * activation, and how its settings reach the host. RunApplication drives a whole application run,
 * from building the object through the test's body to quitting. During that run the overrides call
 * the base first and then store what the window holds, so the assertions in the window tests can
 * look at the stored records once the run is over.
 */
#include <gtest/gtest.h>

#include "platform/react/ReactApplication.h"
#include "platform/ui/CoreWindow.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Window.h"

namespace platform::react {
namespace {

using platform::ui::ActivationKind;
using platform::ui::Application;
using platform::ui::CoreApplication;
using platform::ui::CoreDispatcherPriority;
using platform::ui::Frame;
using platform::ui::Window;

// An element that isn't a Frame, so content set by a test can be told from the frame that the base
// puts in.
class Element final : public platform::ui::UIElement {};

// Records the window as the base handling leaves it.
class TestApplication final : public ReactApplication {
 public:
  struct Seen {
    platform::ui::UIElementPtr content;
    bool activated = false;
  };
  // Static because RunApplication makes the application object itself and hands out no pointer.
  // The records outlive a run, so a test that counts them clears the list first.
  static inline std::vector<Seen> seen;

 protected:
  void OnLaunched(const platform::ui::LaunchActivatedEventArgs& e) override {
    ReactApplication::OnLaunched(e);
    Record();
  }
  void OnActivated(const platform::ui::IActivatedEventArgs& e) override {
    ReactApplication::OnActivated(e);
    Record();
  }

 private:
  static void Record() {
    auto* window = Window::Current();
    seen.push_back({window->Content(), window->IsActivated()});
  }
};

// Quit is queued from inside the first task, after body, so it lines up behind work that body
// queued at the same priority. The tasks hold body by reference, so it has to stay alive until the
// run ends.
void RunApplication(const std::function<void()>& body) {
  Application::Start([&](const platform::ui::ApplicationInitializationCallbackParams&) {
    new TestApplication();
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&] {
      body();
      dispatcher.RunAsync(CoreDispatcherPriority::Normal, [] { Application::Quit(); });
    });
  });
}

TEST(ReactApplication, ActivationPutsAFrameIntoAnEmptyWindowAndActivatesIt) {
  TestApplication::seen.clear();
  Application::RaiseLaunch("");
  Application::RaiseLaunch("again");
  RunApplication([] {});
  auto& seen = TestApplication::seen;
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(std::dynamic_pointer_cast<Frame>(seen[0].content));
  EXPECT_TRUE(seen[0].activated);
  EXPECT_EQ(seen[1].content, seen[0].content);  // the second launch keeps the frame
}

TEST(ReactApplication, OtherActivationsKeepWhatTheWindowHolds) {
  TestApplication::seen.clear();
  auto element = std::make_shared<Element>();
  RunApplication([&] {
    Window::Current()->Content(element);
    Application::RaiseActivation(ActivationKind::Protocol);
  });
  // This run starts with an empty window again; the element from the first run is gone, so a Frame
  // is expected.
  RunApplication([] { Application::RaiseActivation(ActivationKind::File); });
  auto& seen = TestApplication::seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].content, element);
  EXPECT_TRUE(seen[0].activated);
  EXPECT_TRUE(std::dynamic_pointer_cast<Frame>(seen[1].content));
  EXPECT_TRUE(seen[1].activated);
}

TEST(ReactApplication, TheHostCarriesTheApplicationsConfiguration) {
  RunApplication([] {
    auto& app = static_cast<TestApplication&>(*Application::Current());
    ASSERT_TRUE(app.Host());
    EXPECT_EQ(app.JavaScriptBundleFile(), "index.windows");
    app.JavaScriptBundleFile("main");
    EXPECT_EQ(app.Host()->InstanceSettings().JavaScriptBundleFile(), "main");
    EXPECT_TRUE(app.InstanceSettings().UseDeveloperSupport());
    app.InstanceSettings().UseDeveloperSupport(false);
    EXPECT_FALSE(app.Host()->InstanceSettings().UseDeveloperSupport());
    EXPECT_EQ(&app.PackageProviders(), &app.Host()->PackageProviders());
    EXPECT_FALSE(app.Host()->IsInstanceLoaded());  // nothing starts before a root view binds
  });
}

}  // namespace
}  // namespace platform::react
