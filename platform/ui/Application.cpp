#include "platform/ui/Application.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/Errors.h"
#include "platform/system/ProcessExit.h"
#include "platform/ui/MainView.h"

namespace platform::ui {

namespace {

std::atomic<Application*> current{nullptr};

// Guards the hand-over of queued activations to a starting loop.
std::mutex activationMutex;
std::vector<std::shared_ptr<IActivatedEventArgs>> queuedActivations;

// Terminating signals end the process as Exit does, on a thread of their own so that a busy
// UI thread does not delay them.
class SignalWatcher {
 public:
  SignalWatcher() : signals_(io_, SIGINT, SIGTERM, SIGHUP) {
    signals_.async_wait([](const std::error_code& error, int) {
      if (!error) system::EndProcess(0);
    });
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
  const bool running = MainView::WithRunning(
      [&](MainView& view) { asio::post(view.Io(), [activation] { Deliver(*activation); }); });
  if (!running) queuedActivations.push_back(std::move(activation));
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
    if (MainView::AnyRunning()) {
      throw system::InvalidOperationException("The application is already running.");
    }
    asio::post(view->Io(), [&] {
      view->OpenKeySource();
      try {
        callback(ApplicationInitializationCallbackParams{});
      } catch (...) {
        startFailure = std::current_exception();
        view->Stop();
      }
    });
    for (auto& activation : queuedActivations) {
      asio::post(view->Io(), [activation] { Deliver(*activation); });
    }
    queuedActivations.clear();
    MainView::SetRunning(view.get());
  }

  view->Run();

  // The loop has ended: the window's content goes first, then the application object, then
  // the view (which gives the terminal back) and the signal watch.
  view->Window().Content(nullptr);
  delete current.load();
  {
    std::lock_guard lock(activationMutex);
    MainView::SetRunning(nullptr);
    queuedActivations.clear();
  }
  view.reset();
  signals.reset();
  if (startFailure) std::rethrow_exception(startFailure);
}

void Application::Exit() {
  system::EndProcess(0);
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
  MainView::WithRunning([](MainView& view) { view.Stop(); });
}

}  // namespace platform::ui
