#pragma once
// The main view while Application::Start runs: the UI loop, the window and the key source.
// Internal to platform/ui.
//
// Other threads reach the view only through WithRunning, under the lock that SetRunning takes,
// so a view cannot go while one of them uses it. What CoreApplication::MainView() hands out
// (the view, its core window and the dispatcher) lives as long as the process and reaches
// the running view the same way.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/CoreWindow.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class KeySource;

class MainView final {
 public:
  // The thread that makes the view is its UI thread.
  MainView();
  // Drops the main window's key-down handlers: they belong to this view's run.
  ~MainView();
  MainView(const MainView&) = delete;
  MainView& operator=(const MainView&) = delete;

  // Makes `view` the view of the running application (none: no view runs). Once it returns,
  // no other thread uses the view that ran before.
  static void SetRunning(MainView* view);
  // Calls `use` with the running view, holding the lock that keeps it running; false, without
  // calling it, when no view runs. `use` must be short and must not call SetRunning.
  static bool WithRunning(const std::function<void(MainView&)>& use);
  static bool AnyRunning() {
    return WithRunning([](MainView&) {});
  }

  ui::Window& Window() { return window_; }
  // The main window's core window and its dispatcher, as CoreApplication::MainView() gives them.
  ui::CoreWindow& CoreWindow() { return window_.CoreWindow(); }
  CoreDispatcher& Dispatcher() { return CoreWindow().Dispatcher(); }
  asio::io_context& Io() { return io_; }
  bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // Opens the chosen key source; on the UI thread.
  void OpenKeySource();
  // Runs the loop until Stop, containing every failure that escapes a handler.
  void Run();
  void Stop() { io_.stop(); }

 private:
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread::id uiThread_;
  ui::Window window_;
  std::unique_ptr<KeySource> keys_;
};

// Writes "<program>: <what> failed: <reason>" on stderr.
void ReportContainedFailure(const char* what, std::exception_ptr failure);

}  // namespace platform::ui
