/*
 * Checks how a Frame, its pages and the Window work together on the UI loop: navigation creates a
 * page, content that enters the window raises Loaded, and an injected key travels from the core
 * window outward through the elements. Loaded comes only on a later turn of the loop, so the tests
 * of events use RunSteps, where a step can check what an earlier one set off. Handlers append to a
 * shared list, whose order is the order of delivery.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Frame.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Page.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/TestApplication.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// Counts the pages created and keeps the parameter of its navigation. A null parameter can mean
// either no navigation or one without a parameter, so navigatedTo tells the two apart.
class CountingPage : public Page {
 public:
  CountingPage() { ++created; }
  static inline int created = 0;
  std::optional<std::string> parameter;
  bool navigatedTo = false;

 protected:
  void OnNavigatedTo(const NavigationEventArgs& e) override {
    navigatedTo = true;
    parameter = e.Parameter;
  }
};

// The plainest element, there to give a page some content.
class Leaf : public UIElement {
 public:
  Leaf() = default;
};

TEST(FrameTest, EachNavigationCreatesANewPageAndPassesItTheParameter) {
  RunApplication([] {
    auto frame = std::make_shared<Frame>();
    std::vector<std::optional<std::string>> navigated;
    frame->Navigated([&](const NavigationEventArgs& e) { navigated.push_back(e.Parameter); });
    const int before = CountingPage::created;

    EXPECT_TRUE(frame->Navigate(TypeName::Of<CountingPage>(), "first launch"));
    // Holding the first page keeps it alive past the second navigation, so comparing the two
    // pointers is meaningful.
    auto first = std::dynamic_pointer_cast<CountingPage>(frame->Content());
    EXPECT_TRUE(frame->Navigate(TypeName::Of<CountingPage>()));
    auto second = std::dynamic_pointer_cast<CountingPage>(frame->Content());

    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(CountingPage::created, before + 2);
    EXPECT_TRUE(first->navigatedTo);
    EXPECT_EQ(first->parameter, "first launch");
    EXPECT_EQ(second->parameter, std::nullopt);
    EXPECT_THAT(navigated, ElementsAre("first launch", std::nullopt));
    EXPECT_EQ(frame->NavigationCount(), 2);
    EXPECT_THAT(TypeName::Of<CountingPage>().Name, EndsWith(".CountingPage"));

    // A type that is no page type: nothing happens.
    EXPECT_FALSE(frame->Navigate(TypeName{"platform.ui.Nothing", TypeKind::Custom, {}}, "x"));
    EXPECT_EQ(frame->Content(), second);
    EXPECT_EQ(frame->NavigationCount(), 2);
  });
}

TEST(WindowTest, ElementsRaiseLoadedEachTimeTheyEnterTheWindow) {
  // Declared outside the steps because steps and handlers refer to it over several turns of the
  // loop.
  auto frame = std::make_shared<Frame>();
  std::vector<std::string> loaded;
  frame->Loaded([&](UIElement&, const RoutedEventArgs&) { loaded.push_back("frame"); });
  std::shared_ptr<Page> first;
  RunSteps({
      [&] {
        EXPECT_EQ(Window::Current()->Content(), nullptr);
        Window::Current()->Content(frame);
        frame->Navigate(TypeName::Of<CountingPage>(), "one");
        first = frame->Content();
        // Subscribed after the page has entered the window, yet early enough, since Loaded is
        // raised on a later turn.
        first->Loaded([&](UIElement&, const RoutedEventArgs&) { loaded.push_back("first"); });
        EXPECT_TRUE(loaded.empty());  // raised by the loop, not during the change
      },
      [&] {
        EXPECT_THAT(loaded, ElementsAre("frame", "first"));
        frame->Navigate(TypeName::Of<CountingPage>());
        frame->Content()->Loaded(
            [&](UIElement&, const RoutedEventArgs&) { loaded.push_back("second"); });
      },
      [&] {
        // Only the new page reports: the frame stayed in the window, so it has not entered again.
        EXPECT_THAT(loaded, ElementsAre("frame", "first", "second"));
        // Takes the frame and its page out together. Putting the frame back in the next step makes
        // both report again, the frame before the page; the first page is no longer its content
        // and stays silent.
        Window::Current()->Content(nullptr);
      },
      [&] { Window::Current()->Content(frame); },
      [&] { EXPECT_THAT(loaded, ElementsAre("frame", "first", "second", "frame", "second")); },
  });
}

TEST(WindowTest, AKeyReachesTheCoreWindowThenBubblesOutwardFromTheFocusedElement) {
  auto frame = std::make_shared<Frame>();
  std::vector<std::string> seen;
  RunSteps({
      [&] {
        auto* window = Window::Current();
        window->Content(frame);
        frame->Navigate(TypeName::Of<CountingPage>());
        auto page = std::static_pointer_cast<Page>(frame->Content());
        // No step sets the focus, yet this innermost element is the first one to receive the key.
        page->Content(std::make_shared<Leaf>());
        window->CoreWindow().KeyDown([&](CoreWindow&, KeyEventArgs& e) {
          seen.push_back("core " + std::to_string(static_cast<int>(e.VirtualKey)));
        });
        page->Content()->KeyDown([&](UIElement&, KeyRoutedEventArgs& e) {
          seen.push_back(std::string("leaf handled=") + (e.Handled ? "1" : "0"));
        });
        page->KeyDown([&](UIElement&, KeyRoutedEventArgs& e) {
          seen.push_back("page");
          if (e.Key == VirtualKey{81}) e.Handled = true;
        });
        frame->KeyDown([&](UIElement&, KeyRoutedEventArgs&) { seen.push_back("frame"); });
        // Key 221 stays unhandled and climbs from leaf to page to frame. The page marks 81 as
        // handled, so the frame does not see it. The core window hears both before the elements
        // do.
        keyboard::InjectKeyDown(VirtualKey{221});
        keyboard::InjectKeyDown(VirtualKey{81});
      },
      [&] {
        EXPECT_THAT(seen, ElementsAre("core 221", "leaf handled=0", "page", "frame", "core 81",
                                      "leaf handled=0", "page"));
      },
  });
}

TEST(WindowTest, ActivateShowsTheWindow) {
  RunApplication([] {
    auto* window = Window::Current();
    EXPECT_FALSE(window->IsActivated());
    window->Activate();
    // A second call must change nothing: the window simply stays activated.
    window->Activate();
    EXPECT_TRUE(window->IsActivated());
  });
}

}  // namespace
}  // namespace platform::ui
