/*
 * One io_context carries the UI work: dispatched handlers and keys all run inside MainView::Run.
 * An exception that leaves a handler is written to stderr and the loop goes on. The running view
 * is published through an atomic pointer, which other threads can read and which does not own the
 * view.
 */
#include "platform/ui/MainView.h"

#include <asio/post.hpp>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/system/Errors.h"
#include "platform/ui/KeySource.h"

namespace platform::ui {

namespace {
std::atomic<MainView*> running{nullptr};
}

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

// The constructing thread is recorded as the UI thread, so the view must be created on the thread
// that later calls Run.
UiDispatcher::UiDispatcher(asio::io_context& io) : io_(io), uiThread_(std::this_thread::get_id()) {}

void UiDispatcher::RunAsync(CoreDispatcherPriority, DispatchedHandler handler) {
  // Every priority is served in queue order: nothing here needs more.
  asio::post(io_, [handler = std::move(handler)] {
    try {
      handler();
    } catch (...) {
      ReportContainedFailure("posted work", std::current_exception());
    }
  });
}

bool UiDispatcher::HasThreadAccess() const {
  return std::this_thread::get_id() == uiThread_;
}

asio::any_io_executor UiDispatcher::Executor() {
  return io_.get_executor();
}

MainView::MainView()
    : work_(asio::make_work_guard(io_)),
      dispatcher_(io_),
      coreWindow_(dispatcher_),
      window_(coreWindow_) {}

MainView::~MainView() = default;

MainView* MainView::Running() {
  return running.load();
}

void MainView::SetRunning(MainView* view) {
  running.store(view);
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
  auto* view = platform::ui::MainView::Running();
  if (!view) {
    throw system::InvalidOperationException("The application's main view does not exist.");
  }
  return *view;
}

}  // namespace platform::ui
