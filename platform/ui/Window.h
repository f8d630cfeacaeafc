#pragma once
// The application's window: the main view's one window and what it shows.

#include <memory>
#include <vector>

#include "platform/ui/CoreWindow.h"
#include "platform/ui/UIElement.h"

namespace platform::ui {

class Window {
 public:
  // The window of the main view on the UI thread while Application::Start runs; none on any
  // other thread and outside Start.
  static Window* Current();

  const UIElementPtr& Content() const { return content_; }
  // Puts the element into the window; it (and the page of a frame) raises Loaded on the loop.
  void Content(UIElementPtr content);

  // Shows the window. Activating it again does nothing more.
  void Activate();
  bool IsActivated() const { return activated_; }

  ui::CoreWindow& CoreWindow() { return coreWindow_; }

  // Raises Loaded for each element of the live content that has not raised it since it came
  // in. The frame calls this after each navigation; it posts the work to the loop.
  void ContentChanged();
  // Routes a key-down to the focused element: the page shown by a frame in the window, else
  // the window's content.
  void RouteKeyDown(VirtualKey key);

  explicit Window(ui::CoreWindow& coreWindow) : coreWindow_(coreWindow) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

 private:
  void RaiseLoaded();
  // The window's content and, inward, each frame's page and each page's content.
  std::vector<UIElementPtr> LiveContent() const;

  ui::CoreWindow& coreWindow_;
  UIElementPtr content_;
  bool activated_ = false;
  bool loadedPending_ = false;
  std::vector<std::weak_ptr<UIElement>> loaded_;
};

}  // namespace platform::ui
