#include <errno.h>  // program_invocation_short_name
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/MainPage.h"
#include "app/Program.h"
#include "module/ReactPackageProvider.h"
#include "platform/launcher/FullTrustProcessLauncher.h"
#include "platform/react/RuntimeClass.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Window.h"
#include "tests/app/AppFixture.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::ui::ActivationKind;
using platform::ui::Application;
using platform::ui::Frame;
using platform::ui::Window;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Null when the window is empty or shows something other than a frame. Call it only from a step,
// because Window::Current() is null outside the running loop.
std::shared_ptr<Frame> WindowFrame() {
  return std::dynamic_pointer_cast<Frame>(Window::Current()->Content());
}

std::shared_ptr<MainPage> ShownPage() {
  auto frame = WindowFrame();
  return frame ? std::dynamic_pointer_cast<MainPage>(frame->Content()) : nullptr;
}

using AppTest = AppFixture;

// How long a companion that should not have started is given to leave its mark anyway.
constexpr std::chrono::milliseconds kNoSecondMark{300};

TEST_F(AppTest, ConfiguresTheHostBeforeAnyPageExists) {
  RunApp({[&] {
    // No activation has been delivered yet: the window is empty.
    EXPECT_EQ(Window::Current()->Content(), nullptr);
    auto& app = TheApp();
    // The name is given without an extension; the launch test below sees it arrive at the runtime
    // as index.windows.bundle in the configured directory.
    EXPECT_EQ(app.JavaScriptBundleFile(), "index.windows");
    EXPECT_FALSE(app.InstanceSettings().UseWebDebugger());
    EXPECT_FALSE(app.InstanceSettings().UseFastRefresh());
    EXPECT_FALSE(app.InstanceSettings().UseDeveloperSupport());
    EXPECT_FALSE(app.Host()->IsInstanceLoaded());

    // Five component packages in table order, each appended right after it was created,
    // then the kiosk's own provider.
    const auto& providers = app.PackageProviders();
    ASSERT_EQ(providers.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
      auto* provider = dynamic_cast<RecordingPackageProvider*>(providers[i].get());
      ASSERT_NE(provider, nullptr) << i;
      EXPECT_EQ(provider->name, kComponentPackages[i]);
      // The provider at index i must have seen exactly i entries: the third one, at index 2, saw
      // 2. Creating all five first and appending them afterwards would give 0 for each.
      EXPECT_EQ(provider->listLengthAtCreation, i);
    }
    EXPECT_NE(dynamic_cast<ReactPackageProvider*>(providers[5].get()), nullptr);
  }});
}

TEST_F(AppTest, EveryLaunchNavigatesToANewMainPageAndStartsTheCompanion) {
  UseMarkingCompanion();
  // Holding the first page keeps it alive, so the second one cannot reuse its address and the
  // inequality check below is meaningful.
  std::shared_ptr<MainPage> first;
  std::vector<std::optional<std::string>> parameters;
  RunApp({
      [] { Application::RaiseLaunch("first launch"); },
      [&] {
        EXPECT_TRUE(Window::Current()->IsActivated());
        first = ShownPage();
        ASSERT_NE(first, nullptr);
        // Attached after the first navigation, so the list receives only the second launch's
        // parameter.
        WindowFrame()->Navigated(
            [&](const platform::ui::NavigationEventArgs& e) { parameters.push_back(e.Parameter); });
        Application::RaiseLaunch("second launch");
      },
      [&] {
        auto second = ShownPage();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(WindowFrame()->NavigationCount(), 2);
        EXPECT_THAT(parameters, ElementsAre("second launch"));
        // Both pages bound their root views to the one host.
        EXPECT_EQ(first->RootView()->ReactNativeHost(), TheApp().Host());
        EXPECT_EQ(second->RootView()->ReactNativeHost(), TheApp().Host());
        EXPECT_EQ(second->RootView()->ComponentName(), "MelvatroKiosk");
        // The host runs the root component once per page, in one instance, with the bundle
        // the application named.
        const auto runs = js_->Runs(2);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0]["component"], "MelvatroKiosk");
        EXPECT_EQ(runs[1]["component"], "MelvatroKiosk");
        std::lock_guard lock(js_->mutex);
        EXPECT_EQ(js_->bundlePath, (dir_ / "index.windows.bundle").string());
        EXPECT_TRUE(js_->failures.empty());
      },
  });
  // The marks come from separate processes that may still be writing after the loop has ended,
  // hence the polling read.
  EXPECT_THAT(CompanionMarks(2), ElementsAre("started", "started"));
}

TEST_F(AppTest, AnotherActivationOfAnEmptyWindowNavigatesWithoutParameterAndNoCompanion) {
  UseMarkingCompanion();
  // Starts with a text that neither a navigation without parameter nor the later launch would
  // give, so a handler that never ran shows up.
  std::optional<std::string> firstParameter = "not navigated";
  RunApp({
      [] { Application::RaiseActivation(ActivationKind::Protocol); },
      [&] {
        ASSERT_NE(ShownPage(), nullptr);
        EXPECT_EQ(WindowFrame()->NavigationCount(), 1);
        WindowFrame()->Navigated(
            [&](const platform::ui::NavigationEventArgs& e) { firstParameter = e.Parameter; });
        // The page shown was navigated to without parameter: a launch now tells them apart.
        Application::RaiseLaunch("later");
      },
  });
  // The launch raised in the last step has been delivered by now, because Quit comes only after
  // the two further hops on the loop.
  EXPECT_EQ(firstParameter, "later");
  // Only the launch started the companion: no second mark follows the first.
  EXPECT_THAT(CompanionMarks(1), ElementsAre("started"));
  // Asking for two marks makes the poll use its full 300 ms, and the single line it then returns
  // shows that no second start followed.
  EXPECT_THAT(CompanionMarks(2, kNoSecondMark), ElementsAre("started"));
}

TEST_F(AppTest, AnotherActivationOfAWindowWithContentDoesNotNavigate) {
  UseMarkingCompanion();
  std::shared_ptr<MainPage> shown;
  RunApp({
      [] { Application::RaiseLaunch(""); },
      [&] {
        // Remembered before the two activations, so the next step can tell the same page from a
        // newly created one.
        shown = ShownPage();
        Application::RaiseActivation(ActivationKind::File);
        Application::RaiseActivation(ActivationKind::Search);
      },
      [&] {
        EXPECT_EQ(ShownPage(), shown);
        EXPECT_EQ(WindowFrame()->NavigationCount(), 1);
        EXPECT_TRUE(Window::Current()->IsActivated());
      },
  });
  EXPECT_THAT(CompanionMarks(1), ElementsAre("started"));
  EXPECT_THAT(CompanionMarks(2, kNoSecondMark), ElementsAre("started"));
}

TEST_F(AppTest, ACompanionThatFailsToStartIsReportedOnceAndTheAppRunsOn) {
  platform::launcher::SetCompanionCommand({(dir_ / "no-such-companion").string()});
  bool ranOn = false;
  ::testing::internal::CaptureStderr();
  RunApp({
      [] { Application::RaiseLaunch("x"); },
      [&] {
        EXPECT_NE(ShownPage(), nullptr);
        Application::RaiseLaunch("y");
      },
      [&] { ranOn = WindowFrame()->NavigationCount() == 2; },
  });
  // Two launches, one cause: one line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(program_invocation_short_name) + ": companion.command " +
                (dir_ / "no-such-companion").string() +
                " cannot be started: No such file or directory\n");
  EXPECT_TRUE(ranOn);
}

TEST_F(AppTest, NoCompanionConfiguredLeavesNoTraceEither) {
  platform::launcher::SetCompanionCommand({});
  ::testing::internal::CaptureStderr();
  RunApp({[] { Application::RaiseLaunch(""); }, [] { EXPECT_NE(ShownPage(), nullptr); }});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(AppTest, AnswersTypeQueriesThroughTheMarkupsTypeInformation) {
  RunApp({[&] {
    auto& app = TheApp();
    auto page = app.GetXamlType(platform::ui::TypeName::Of<MainPage>());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FullName(), "MelvatroKiosk.MainPage");
    auto view = app.GetXamlType("platform.react.ReactRootView");
    ASSERT_NE(view, nullptr);
    // Creating and filling the view by name exercises the route markup takes: ActivateInstance
    // first, then SetMember with text values.
    auto instance = view->ActivateInstance();
    view->SetMember(*instance, "ComponentName", "Other");
    EXPECT_EQ(std::static_pointer_cast<platform::react::ReactRootView>(instance)->ComponentName(),
              "Other");
    // An unknown member is an error, whereas an unknown type, as in the next check, is answered
    // with null.
    EXPECT_THROW(view->SetMember(*instance, "Colour", "red"), platform::system::ArgumentException);
    EXPECT_EQ(app.GetXamlType("Windows.UI.Xaml.Controls.Grid"), nullptr);
    EXPECT_TRUE(app.GetXmlnsDefinitions().empty());
  }});
}

TEST_F(AppTest, AComponentPackageThatCannotBeActivatedFailsTheStart) {
  // Runs after SetUp has registered the recording provider under the same name, and the test
  // relies on this later registration being used. The next test's SetUp registers the recording
  // one again.
  platform::react::RuntimeClass::Register<platform::react::IReactPackageProvider>(
      "RNScreens.ReactPackageProvider",
      []() -> std::shared_ptr<platform::react::IReactPackageProvider> {
        throw platform::system::Exception("Class not registered: RNScreens.ReactPackageProvider",
                                          -2147221164);
      });
  Application::RaiseLaunch("");
  try {
    Program::Main({});
    // Reached only when Main returns normally, which here counts as a failure of the test.
    ADD_FAILURE() << "started";
  } catch (const platform::system::Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("RNScreens.ReactPackageProvider"));
  }
  // A failed start must leave no current application behind, as later tests in the same process
  // create their own.
  EXPECT_EQ(Application::Current(), nullptr);
}

}  // namespace
}  // namespace MelvatroKiosk::testing
