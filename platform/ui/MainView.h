#pragma once
// The main view while Application::Start runs: the UI loop, its dispatcher, the core window,
// the window and the key source. Internal to platform/ui.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <memory>
#include <thread>

#include "platform/ui/CoreWindow.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class KeySource;

class UiDispatcher final : public CoreDispatcher {
 public:
  explicit UiDispatcher(asio::io_context& io);
  void RunAsync(CoreDispatcherPriority priority, DispatchedHandler handler) override;
  bool HasThreadAccess() const override;
  asio::any_io_executor Executor() override;

 private:
  asio::io_context& io_;
  std::thread::id uiThread_;
};

class MainCoreWindow final : public CoreWindow {
 public:
  explicit MainCoreWindow(UiDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  CoreDispatcher& Dispatcher() override { return dispatcher_; }

 private:
  UiDispatcher& dispatcher_;
};

class MainView final : public CoreApplicationView {
 public:
  MainView();
  ~MainView() override;
  MainView(const MainView&) = delete;
  MainView& operator=(const MainView&) = delete;

  // The view of the running application, or none.
  static MainView* Running();
  static void SetRunning(MainView* view);

  ui::CoreWindow& CoreWindow() override { return coreWindow_; }
  ui::Window& Window() { return window_; }
  UiDispatcher& Dispatcher() { return dispatcher_; }
  asio::io_context& Io() { return io_; }

  // Opens the chosen key source; on the UI thread.
  void OpenKeySource();
  // Runs the loop until Stop, containing every failure that escapes a handler.
  void Run();
  void Stop() { io_.stop(); }

 private:
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  UiDispatcher dispatcher_;
  MainCoreWindow coreWindow_;
  ui::Window window_;
  std::unique_ptr<KeySource> keys_;
};

// Writes "<program>: <what> failed: <reason>" on stderr.
void ReportContainedFailure(const char* what, std::exception_ptr failure);

}  // namespace platform::ui
