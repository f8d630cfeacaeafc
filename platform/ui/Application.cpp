/*
 * Runs the application's UI loop and ends the process. Queue posts an activation to the running
 * view's loop, or holds it until Start posts it behind the initialization callback; Deliver then
 * hands it to the current application object. activationMutex ties that choice to the moment the
 * view is published. Exit, ExitWithStatus and terminating signals share one path that runs the
 * exit hooks and skips normal teardown, while Quit stops the loop so that Start can tear down in
 * order.
 */
#include "platform/ui/Application.h"

#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/Errors.h"
#include "platform/ui/MainView.h"

namespace platform::ui {

namespace {

std::atomic<Application*> current{nullptr};

// Guards the hand-over of queued activations to a starting loop.
std::mutex activationMutex;
std::vector<std::shared_ptr<IActivatedEventArgs>> queuedActivations;

std::mutex exitHookMutex;
std::vector<std::pair<std::uint64_t, std::function<void()>>> exitHooks;
std::uint64_t lastExitHook = 0;

[[noreturn]] void EndProcess(int exitStatus = 0) {
  static std::atomic<bool> ending{false};
  // exchange lets one caller through, so the hooks run at most once.
  if (ending.exchange(true)) {
    // Another thread is already ending the process.
    for (;;) pause();
  }
  std::vector<std::pair<std::uint64_t, std::function<void()>>> hooks;
  {
    std::lock_guard lock(exitHookMutex);
    // Copied so that the hooks run without the lock; a hook calling RemoveAtExit would otherwise
    // deadlock.
    hooks = exitHooks;
  }
  for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
    try {
      hook->second();
    } catch (...) {
    }
  }
  // _exit does not flush stdio buffers, so pending output would be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitStatus);
}

// Terminating signals end the process as Exit does, on a thread of their own so that a busy
// UI thread does not delay them.
class SignalWatcher {
 public:
  SignalWatcher() : signals_(io_, SIGINT, SIGTERM, SIGHUP) {
    signals_.async_wait([](const std::error_code& error, int) {
      if (!error) EndProcess();
    });
    // Started after the wait is pending; with no work, run() would return at once.
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SignalWatcher() {
    io_.stop();
    thread_.join();
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  asio::io_context io_{1};
  asio::signal_set signals_;
  std::thread thread_;
};

}  // namespace

Application::Application() {
  current.store(this);
}

Application::~Application() {
  Application* self = this;
  // Clears the pointer only if it still names this object, so a newer application stays
  // registered.
  current.compare_exchange_strong(self, nullptr);
}

Application* Application::Current() {
  return current.load();
}

void Application::OnLaunched(const LaunchActivatedEventArgs&) {}

void Application::OnActivated(const IActivatedEventArgs&) {}

void Application::Queue(std::shared_ptr<IActivatedEventArgs> activation) {
  std::lock_guard lock(activationMutex);
  if (auto* view = MainView::Running()) {
    asio::post(view->Io(), [activation] { Deliver(*activation); });
  } else {
    queuedActivations.push_back(std::move(activation));
  }
}

void Application::Deliver(const IActivatedEventArgs& e) {
  auto* app = Current();
  // Without an application object, as after a failed start callback, the activation is dropped.
  if (!app) return;
  if (e.Kind() == ActivationKind::Launch) {
    app->OnLaunched(static_cast<const LaunchActivatedEventArgs&>(e));
  } else {
    app->OnActivated(e);
  }
}

void Application::Start(ApplicationInitializationCallback callback) {
  auto view = std::make_unique<MainView>();
  auto signals = std::make_unique<SignalWatcher>();
  std::exception_ptr startFailure;
  {
    std::lock_guard lock(activationMutex);
    if (MainView::Running()) {
      throw system::InvalidOperationException("The application is already running.");
    }
    // Posted ahead of the activations, so the application object exists when they are delivered.
    // The captured references stay valid because Start does not return before the loop ends.
    asio::post(view->Io(), [&] {
      view->OpenKeySource();
      try {
        callback(ApplicationInitializationCallbackParams{});
      } catch (...) {
        // Kept until teardown is done, then rethrown from Start.
        startFailure = std::current_exception();
        view->Stop();
      }
    });
    for (auto& activation : queuedActivations) {
      asio::post(view->Io(), [activation] { Deliver(*activation); });
    }
    queuedActivations.clear();
    // Published under the lock that covered the queue: an activation raised on another thread is
    // either posted above or posted later by Queue, and none falls in between.
    MainView::SetRunning(view.get());
  }

  view->Run();

  // The loop has ended: the window's content goes first, then the application object, then
  // the view (which gives the terminal back) and the signal watch.
  view->Window().Content(nullptr);
  // The destructor clears current; deleting null is harmless when the callback created no object.
  delete current.load();
  {
    std::lock_guard lock(activationMutex);
    MainView::SetRunning(nullptr);
    queuedActivations.clear();
  }
  view.reset();
  signals.reset();
  {
    std::lock_guard lock(exitHookMutex);
    exitHooks.clear();
  }
  if (startFailure) std::rethrow_exception(startFailure);
}

void Application::Exit() {
  EndProcess();
}

void Application::ExitWithStatus(int exitStatus) {
  EndProcess(exitStatus);
}

std::uint64_t Application::AtExit(std::function<void()> hook) {
  std::lock_guard lock(exitHookMutex);
  exitHooks.emplace_back(++lastExitHook, std::move(hook));
  return lastExitHook;
}

void Application::RemoveAtExit(std::uint64_t hook) {
  std::lock_guard lock(exitHookMutex);
  std::erase_if(exitHooks, [hook](const auto& entry) { return entry.first == hook; });
}

void Application::RaiseLaunch(std::string arguments) {
  Queue(std::make_shared<LaunchActivatedEventArgs>(std::move(arguments)));
}

void Application::RaiseActivation(ActivationKind kind) {
  // Deliver casts a Launch activation to LaunchActivatedEventArgs, so that kind must be queued as
  // that type, here with empty arguments.
  if (kind == ActivationKind::Launch) {
    RaiseLaunch({});
    return;
  }
  Queue(std::make_shared<ActivatedEventArgs>(kind));
}

void Application::Quit() {
  std::lock_guard lock(activationMutex);
  // Start unpublishes the view under this lock before destroying it, so the view cannot vanish
  // between the check and Stop.
  if (auto* view = MainView::Running()) view->Stop();
}

}  // namespace platform::ui
