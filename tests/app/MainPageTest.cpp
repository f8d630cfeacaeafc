/*
 * Drives the app through its launch and then looks at the page that the window shows. A test hands
 * RunApp a list of steps whose first one usually raises the launch, and the later steps reach the
 * page by way of the window's content and the frame's content. The tests cover what the markup
 * connects to the page, how often key handlers are attached, and which application object the page
 * can be built under.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainPage.h"
#include "app/XamlTypeInfoProvider.h"
#include "platform/react/ReactRootView.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "tests/app/AppFixture.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::ui::Application;
using platform::ui::Frame;
using platform::ui::Window;

// The cast gives null when the window's content is not a Frame. ShownPage dereferences the result,
// so call it in a step after the launch, while the frame is the window's content.
std::shared_ptr<Frame> WindowFrame() {
  return std::dynamic_pointer_cast<Frame>(Window::Current()->Content());
}

std::shared_ptr<MainPage> ShownPage() {
  return std::dynamic_pointer_cast<MainPage>(WindowFrame()->Content());
}

using MainPageTest = AppFixture;

TEST_F(MainPageTest, TheMarkupGivesThePageItsRootViewBoundToTheHost) {
  RunApp({[] { Application::RaiseLaunch(""); },
          [&] {
            auto page = ShownPage();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->ContentLoaded());
            ASSERT_NE(page->RootView(), nullptr);
            EXPECT_EQ(page->Content(), page->RootView());
            EXPECT_EQ(page->RootView()->ComponentName(), "MelvatroKiosk");
            EXPECT_EQ(page->RootView()->ReactNativeHost(), TheApp().Host());
            // The page sets its root view itself for id 2, so it has no separate connector to hand
            // out for that id.
            EXPECT_EQ(page->GetBindingConnector(2, page->RootView()), nullptr);
          }});
}

TEST_F(MainPageTest, InitializeComponentASecondTimeLoadsNothing) {
  RunApp({[] { Application::RaiseLaunch(""); },
          [&] {
            auto page = ShownPage();
            // Keeps the first view for a comparison by pointer: a second load of the markup would
            // put a different view object in the page.
            const auto view = page->RootView();
            page->InitializeComponent();
            EXPECT_EQ(page->RootView(), view);
            EXPECT_EQ(page->Content(), view);
          }});
}

TEST_F(MainPageTest, OnlyConnectionTwoSetsTheRootView) {
  RunApp({[] { Application::RaiseLaunch(""); },
          [&] {
            auto page = ShownPage();
            const auto view = page->RootView();
            // A second view makes any assignment visible as a changed pointer. Ids 1 and 3 lie on
            // either side of 2, and -2 shows that the sign counts.
            const auto other = std::make_shared<platform::react::ReactRootView>();
            page->Connect(1, other);
            page->Connect(3, other);
            page->Connect(-2, other);
            EXPECT_EQ(page->RootView(), view);
            EXPECT_TRUE(page->ContentLoaded());
            page->Connect(2, other);
            EXPECT_EQ(page->RootView(), other);
          }});
}

TEST_F(MainPageTest, MarkupThatConnectsTheRootViewUnderAnotherIdLeavesThePageWithout) {
  // The markup has to be registered before the page is constructed, because construction loads it.
  // Its id 3 is not the 2 that sets the root view.
  Application::RegisterResource("ms-appx:///MainPage.xaml",
                                R"(<Page xmlns:react="using:platform.react">
  <react:ReactRootView x:Name="reactRootView" x:ConnectionId="3" ComponentName="MelvatroKiosk"/>
</Page>)");
  RunApp({[] {
    // Without its root view the page cannot bind it to the host.
    EXPECT_THROW(std::make_shared<MainPage>(), platform::system::NullReferenceException);
  }});
}

TEST_F(MainPageTest, AKeyPassesThroughThePageUnhandled) {
  std::vector<std::pair<int, bool>> atFrame;
  RunApp({
      [] { Application::RaiseLaunch(""); },
      [&] {
        // Loaded has been raised once: OnKeyDown is attached once.
        EXPECT_EQ(ShownPage()->KeyDown.Size(), 1u);
        // The frame contains the page, so its handler gets the key after the page's own handler. A
        // false Handled here shows that the page did not mark the key.
        WindowFrame()->KeyDown([&](platform::ui::UIElement&, platform::ui::KeyRoutedEventArgs& e) {
          atFrame.emplace_back(static_cast<int>(e.Key), e.Handled);
        });
        platform::ui::keyboard::InjectKeyDown(platform::ui::VirtualKey{65});
      },
      [&] {
        EXPECT_EQ(atFrame, (std::vector<std::pair<int, bool>>{{65, false}}));
      },
  });
}

TEST_F(MainPageTest, EachLoadedAttachesTheKeyHandlerAgain) {
  // Holds the frame, and with it the page, while the window has no content. Putting the same frame
  // back loads the same page a second time, which takes its handler count from 1 to 2.
  std::shared_ptr<Frame> frame;
  RunApp({
      [] { Application::RaiseLaunch(""); },
      [&] {
        frame = WindowFrame();
        Window::Current()->Content(nullptr);
      },
      [&] { Window::Current()->Content(frame); },
      [&] { EXPECT_EQ(ShownPage()->KeyDown.Size(), 2u); },
  });
}

// Describes the page's types as the App does, but is not the App.
class OtherApplication : public Application, public platform::ui::IXamlMetadataProvider {
 public:
  OtherApplication() = default;
  platform::ui::IXamlTypePtr GetXamlType(const platform::ui::TypeName& type) override {
    return types_.GetXamlType(type);
  }
  platform::ui::IXamlTypePtr GetXamlType(const std::string& fullName) override {
    return types_.GetXamlType(fullName);
  }
  std::vector<platform::ui::XmlnsDefinition> GetXmlnsDefinitions() override { return {}; }

 private:
  XamlTypeInfoProvider types_;
};

TEST_F(MainPageTest, APageNeedsTheAppAsTheCurrentApplication) {
  Application::Start([](const platform::ui::ApplicationInitializationCallbackParams&) {
    // The page made next finds this object as the current application, and the cast to the App
    // fails although the object can describe the page's types.
    new OtherApplication();
    EXPECT_THROW(std::make_shared<MainPage>(), platform::system::InvalidCastException);
    Application::Quit();
  });
}

}  // namespace
}  // namespace MelvatroKiosk::testing
