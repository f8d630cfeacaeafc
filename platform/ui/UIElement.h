#pragma once
// The base of everything a window shows. Elements live on the UI thread and are shared by
// pointer: a window or frame holds its content, and a page may be held by its own code too.

#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/VirtualKey.h"

namespace platform::ui {

struct RoutedEventArgs {};

struct KeyRoutedEventArgs {
  VirtualKey Key{};
  // Left false by the platform; a handler may set it.
  bool Handled = false;
};

class UIElement : public std::enable_shared_from_this<UIElement> {
 public:
  virtual ~UIElement() = default;
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  // Raised on the UI thread each time the element enters the window's live content (after
  // the window's content or its frame's page changed to include it).
  Event<UIElement&, const RoutedEventArgs&> Loaded;
  // Raised on the UI thread for each key pressed while the element has the focus (the page
  // a frame in the window shows has it).
  Event<UIElement&, KeyRoutedEventArgs&> KeyDown;

 protected:
  UIElement() = default;

 private:
  friend class Window;
  bool loaded_ = false;
};

using UIElementPtr = std::shared_ptr<UIElement>;

}  // namespace platform::ui
