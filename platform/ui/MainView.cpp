#include "platform/ui/MainView.h"

#include <asio/post.hpp>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/system/Errors.h"
#include "platform/ui/KeySource.h"

namespace platform::ui {

namespace {

std::mutex runningMutex;
MainView* running = nullptr;

[[noreturn]] void NoMainView() {
  throw system::InvalidOperationException("The application's main view does not exist.");
}

// The dispatcher of the main window, for the life of the process: it serves whichever view
// runs, so a thread that holds it while a view goes posts into no loop that is gone.
class UiDispatcher final : public CoreDispatcher {
 public:
  void RunAsync(CoreDispatcherPriority, DispatchedHandler handler) override {
    // Every priority is served in queue order: nothing here needs more.
    MainView::WithRunning([&](MainView& view) {
      asio::post(view.Io(), [handler = std::move(handler)] {
        try {
          handler();
        } catch (...) {
          ReportContainedFailure("posted work", std::current_exception());
        }
      });
    });
  }

  bool HasThreadAccess() const override {
    bool access = false;
    MainView::WithRunning([&](MainView& view) { access = view.IsUiThread(); });
    return access;
  }

  asio::any_io_executor Executor() override {
    asio::any_io_executor executor;
    if (!MainView::WithRunning([&](MainView& view) { executor = view.Io().get_executor(); })) {
      NoMainView();
    }
    return executor;
  }
};

class MainCoreWindow final : public CoreWindow {
 public:
  CoreDispatcher& Dispatcher() override { return dispatcher_; }

 private:
  UiDispatcher dispatcher_;
};

class MainApplicationView final : public CoreApplicationView {
 public:
  ui::CoreWindow& CoreWindow() override { return coreWindow_; }

 private:
  MainCoreWindow coreWindow_;
};

// Never destroyed: threads may still hold it while the process ends.
MainApplicationView& TheMainView() {
  static auto* view = new MainApplicationView();
  return *view;
}

}  // namespace

void ReportContainedFailure(const char* what, std::exception_ptr failure) {
  // A null pointer means success, and rethrowing it would be undefined behaviour.
  if (!failure) return;
  std::string reason = "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "%s: %s failed: %s\n", program_invocation_short_name, what, reason.c_str());
  std::fflush(stderr);
}

void ContainFailure::operator()(std::exception_ptr failure) const {
  ReportContainedFailure(what, failure);
}

MainView::MainView()
    : work_(asio::make_work_guard(io_)),
      uiThread_(std::this_thread::get_id()),
      window_(TheMainView().CoreWindow()) {}

MainView::~MainView() {
  TheMainView().CoreWindow().KeyDown.Clear();
}

void MainView::SetRunning(MainView* view) {
  std::lock_guard lock(runningMutex);
  running = view;
}

bool MainView::WithRunning(const std::function<void(MainView&)>& use) {
  std::lock_guard lock(runningMutex);
  if (!running) return false;
  use(*running);
  return true;
}

void MainView::OpenKeySource() {
  // The handler captures this. keys_ is the last member declared, so it is destroyed before the
  // window and the io_context it uses.
  keys_ = KeySource::Open(io_, [this](VirtualKey key) { window_.RouteKeyDown(key); });
}

void MainView::Run() {
  for (;;) {
    try {
      io_.run();
      // A normal return means the loop was stopped. After an exception, run() may be called again
      // without restart() and continues with the remaining handlers.
      return;
    } catch (...) {
      // The loop may be run again after a handler failed.
      ReportContainedFailure("posted work", std::current_exception());
    }
  }
}

CoreApplicationView& CoreApplication::MainView() {
  if (!platform::ui::MainView::AnyRunning()) NoMainView();
  return TheMainView();
}

}  // namespace platform::ui
