#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Frame.h"
#include "platform/ui/MainView.h"
#include "platform/ui/Page.h"

namespace platform::ui {

Window* Window::Current() {
  Window* window = nullptr;
  MainView::WithRunning([&](MainView& view) {
    if (view.IsUiThread()) window = &view.Window();
  });
  return window;
}

void Window::Content(UIElementPtr content) {
  content_ = std::move(content);
  ContentChanged();
}

void Window::Activate() {
  activated_ = true;
}

void Window::ContentChanged() {
  // Several changes made before the posted step runs share that one step, because the content is
  // read only when it runs.
  if (loadedPending_) return;
  loadedPending_ = true;
  // Elements raise Loaded after the change that brought them in, as a later step of the loop.
  coreWindow_.Dispatcher().RunAsync(CoreDispatcherPriority::Normal, [this] {
    // Cleared before raising, so that a handler which changes the content again gets a new step
    // posted.
    loadedPending_ = false;
    RaiseLoaded();
  });
}

std::vector<UIElementPtr> Window::LiveContent() const {
  std::vector<UIElementPtr> live;
  for (UIElementPtr element = content_; element;) {
    live.push_back(element);
    if (auto* frame = dynamic_cast<Frame*>(element.get())) {
      element = frame->Content();
    } else if (auto* page = dynamic_cast<Page*>(element.get())) {
      element = page->Content();
    } else {
      element = nullptr;
    }
  }
  return live;
}

void Window::RaiseLoaded() {
  const auto live = LiveContent();
  // An element that has left loses its mark, so it raises Loaded again if it comes back; destroyed
  // ones no longer lock.
  for (const auto& weak : loaded_) {
    auto element = weak.lock();
    if (element && std::find(live.begin(), live.end(), element) == live.end()) {
      element->loaded_ = false;
    }
  }
  loaded_.assign(live.begin(), live.end());
  for (const auto& element : live) {
    if (element->loaded_) continue;
    element->loaded_ = true;
    element->Loaded.Raise(*element, RoutedEventArgs{});
  }
}

void Window::RouteKeyDown(VirtualKey key) {
  KeyEventArgs windowArgs{key};
  coreWindow_.KeyDown.Raise(coreWindow_, windowArgs);
  // The innermost element has the focus; the key bubbles outward until a handler takes it.
  const auto live = LiveContent();
  KeyRoutedEventArgs args{key};
  for (auto element = live.rbegin(); element != live.rend() && !args.Handled; ++element) {
    (*element)->KeyDown.Raise(**element, args);
  }
}

}  // namespace platform::ui
