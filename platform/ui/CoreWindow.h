#pragma once
// The main view of the application: its window, that window's dispatcher (the UI thread's
// loop) and its key-down event.

#include <asio/any_io_executor.hpp>
#include <exception>
#include <functional>
#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/VirtualKey.h"

namespace platform::ui {

enum class CoreDispatcherPriority { Idle = -2, Low = -1, Normal = 0, High = 1 };

using DispatchedHandler = std::function<void()>;

class CoreDispatcher {
 public:
  virtual ~CoreDispatcher() = default;
  // Queues the handler on the UI thread and returns at once. Nothing reports its completion;
  // an exception that escapes it is written as one line on stderr and the loop runs on. Once
  // the application's loop has ended the handler is dropped, as work in flight at Exit is.
  virtual void RunAsync(CoreDispatcherPriority priority, DispatchedHandler handler) = 0;
  // True on the UI thread.
  virtual bool HasThreadAccess() const = 0;
  // The UI thread's executor, for coroutines that must resume there. Fails with
  // platform::system::InvalidOperationException once the loop has ended.
  virtual asio::any_io_executor Executor() = 0;
};

struct KeyEventArgs {
  ui::VirtualKey VirtualKey{};
  bool Handled = false;
};

class CoreWindow {
 public:
  using KeyDownHandler = std::function<void(CoreWindow& sender, KeyEventArgs& args)>;

  virtual ~CoreWindow() = default;
  virtual CoreDispatcher& Dispatcher() = 0;
  // Raised on the UI thread for every key-down, handlers in the order they were added.
  Event<CoreWindow&, KeyEventArgs&> KeyDown;
};

class CoreApplicationView {
 public:
  virtual ~CoreApplicationView() = default;
  virtual ui::CoreWindow& CoreWindow() = 0;
};

class CoreApplication {
 public:
  // The application's main view while Application::Start runs (from the start callback on);
  // callable from any thread. Fails with platform::system::InvalidOperationException outside.
  // The view, its core window and their dispatcher stay valid for the life of the process,
  // also when the loop ends while another thread holds them.
  static CoreApplicationView& MainView();
};

// Completion for a detached coroutine on the UI thread: a failure that escapes it is written
// as one line on stderr instead of ending the process.
// Use: asio::co_spawn(dispatcher.Executor(), Work(), platform::ui::ContainFailure{"print"});
struct ContainFailure {
  const char* what = "posted work";
  void operator()(std::exception_ptr failure) const;
};

}  // namespace platform::ui
