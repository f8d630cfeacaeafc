#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"
#include "platform/ui/Application.h"
#include "platform/ui/CoreWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/TestApplication.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ApplicationTest, DeliversQueuedActivationsAfterTheStartCallbackInOrder) {
  // No application object exists yet, so the platform has to hold both activations until Start has
  // created one.
  Application::RaiseLaunch("first run");
  Application::RaiseActivation(ActivationKind::Protocol);
  std::vector<std::string> seen;
  bool onUiThread = false;
  Application::Start([&](const ApplicationInitializationCallbackParams&) {
    // Nothing here deletes the object: the platform owns it and destroys it before Start returns.
    auto* app = new RecordingApplication();
    EXPECT_EQ(Application::Current(), app);
    // Raised while running: delivered after the ones raised before Start.
    Application::RaiseLaunch("");
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    // Posted from within posted work, so the inner check lands behind what was queued by the time
    // the outer one ran, the three activations included.
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&] {
      dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&] {
        seen = Recording()->activations;
        onUiThread = dispatcher.HasThreadAccess() && Window::Current() != nullptr;
        Application::Quit();
      });
    });
  });
  // The 4 is ActivationKind::Protocol cast to int by OnActivated; launches arrive through
  // OnLaunched instead and carry their arguments.
  EXPECT_THAT(seen, ElementsAre("launch 'first run'", "activation 4", "launch ''"));
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(Application::Current(), nullptr);
}

TEST(ApplicationTest, StartReturnsAfterQuitAndDestroysTheApplication) {
  // The counter is static and shared by the tests of this process, so only the difference means
  // anything.
  const int before = RecordingApplication::destroyed;
  RunApplication([] {});
  EXPECT_EQ(RecordingApplication::destroyed, before + 1);
  EXPECT_THROW(CoreApplication::MainView(), std::exception);
  // A second run starts afresh.
  RunApplication([] { EXPECT_NE(Application::Current(), nullptr); });
}

TEST(ApplicationTest, AFailureOfTheStartCallbackLeavesStart) {
  Application::RaiseLaunch("never delivered");
  EXPECT_THROW(Application::Start([](const ApplicationInitializationCallbackParams&) {
                 throw std::runtime_error("cannot create");
               }),
               std::runtime_error);
  EXPECT_EQ(Application::Current(), nullptr);
}

TEST(ApplicationTest, TheLoopContainsFailuresOfPostedWorkAndRunsOn) {
  std::string stderrText;
  bool ranAfter = false;
  testing::internal::CaptureStderr();
  RunApplication([&] {
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    // Throws first; the flag set by the work posted last shows that the loop went on.
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [] { throw std::runtime_error("boom"); });
    // An activation handler's failure is contained the same way.
    Recording()->onLaunched = [] { throw std::logic_error("launch failed"); };
    Application::RaiseLaunch("x");
    dispatcher.RunAsync(CoreDispatcherPriority::Normal, [&] { ranAfter = true; });
  });
  stderrText = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ranAfter);
  EXPECT_THAT(stderrText, HasSubstr("posted work failed: boom\n"));
  EXPECT_THAT(stderrText, HasSubstr("posted work failed: launch failed\n"));
}

TEST(ApplicationTest, ContainFailureReportsOneLine) {
  testing::internal::CaptureStderr();
  // The null pointer in the second call stands for no failure and must print nothing: text after
  // the first line would break the match on the ending below.
  ContainFailure{"print"}(std::make_exception_ptr(std::runtime_error("no agent")));
  ContainFailure{"print"}(nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::EndsWith(": print failed: no agent\n"));
}

TEST(ApplicationTest, DispatcherRunsWorkPostedFromOtherThreadsOnTheUiThread) {
  std::thread::id uiThread;
  std::thread::id ranOn;
  // Both flags start as true and must end as false, so a thread body that never ran would fail the
  // test.
  bool otherThreadHasAccess = true;

  bool windowOffThread = true;
  RunApplication([&] {
    uiThread = std::this_thread::get_id();
    auto& dispatcher = CoreApplication::MainView().CoreWindow().Dispatcher();
    // Joined before the body returns, so the flags are written before they are read, and the post
    // is queued ahead of the quit that RunApplication adds after the body.
    std::thread([&] {
      otherThreadHasAccess = dispatcher.HasThreadAccess();
      windowOffThread = Window::Current() != nullptr;
      dispatcher.RunAsync(CoreDispatcherPriority::Normal,
                          [&] { ranOn = std::this_thread::get_id(); });
    }).join();
  });
  EXPECT_FALSE(otherThreadHasAccess);
  EXPECT_FALSE(windowOffThread);
  EXPECT_EQ(ranOn, uiThread);
}

TEST(ApplicationTest, AThreadThatHoldsTheMainViewMayGoOnWhileTheViewGoes) {
  // The JavaScript thread posts and injects keys whenever it likes; the run may end meanwhile.
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  CoreDispatcher* dispatcher = nullptr;
  std::thread other;
  RunApplication([&] {
    dispatcher = &CoreApplication::MainView().CoreWindow().Dispatcher();
    other = std::thread([&] {
      while (!stop) {
        keyboard::InjectKeyDown(VirtualKey{65});
        dispatcher->RunAsync(CoreDispatcherPriority::Normal, [] {});
        EXPECT_FALSE(dispatcher->HasThreadAccess());
        ++rounds;
      }
    });
  });
  // Start has returned and the view is gone; the thread goes on a while longer.
  const long atEnd = rounds;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (rounds < atEnd + 1000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  stop = true;
  other.join();
  EXPECT_GE(rounds, atEnd + 1000);
  EXPECT_THROW(dispatcher->Executor(), system::InvalidOperationException);
}

TEST(ApplicationTest, TheMainWindowsKeyHandlersGoWithTheRun) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  int firstRunKeys = 0;
  RunSteps({
      [&] {
        CoreApplication::MainView().CoreWindow().KeyDown(
            [&, held = std::move(held)](CoreWindow&, KeyEventArgs&) { ++firstRunKeys; });
        keyboard::InjectKeyDown(VirtualKey{65});
      },
      [&] { EXPECT_EQ(firstRunKeys, 1); },
  });
  EXPECT_TRUE(watch.expired());
  RunSteps({
      [] { keyboard::InjectKeyDown(VirtualKey{65}); },
      [&] { EXPECT_TRUE(CoreApplication::MainView().CoreWindow().KeyDown.Empty()); },
  });
  EXPECT_EQ(firstRunKeys, 1);
}

TEST(ApplicationDeathTest, ExitRunsTheHooksInReverseOrderAndEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        system::AtExit([] { std::fputs("first hook\n", stderr); });
        const auto dropped = system::AtExit([] { std::fputs("dropped hook\n", stderr); });
        system::AtExit([] { std::fputs("second hook\n", stderr); });
        system::RemoveAtExit(dropped);
        RunApplication([] { Application::Current()->Exit(); });
        std::fputs("Start returned\n", stderr);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "^second hook\nfirst hook\n$");
}

TEST(ApplicationDeathTest, TerminatingSignalsEndTheProcessLikeExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          RunApplication([signal] {
            system::AtExit([] { std::fputs("hook ran\n", stderr); });
            // From another thread, as a terminal or a supervisor would send it.
            std::thread([signal] { kill(getpid(), signal); }).join();
            for (;;) pause();
          });
          std::exit(3);
        },
        testing::ExitedWithCode(0), "^hook ran\n$")
        << "signal " << signal;
  }
}

}  // namespace
}  // namespace platform::ui
