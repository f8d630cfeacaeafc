/*
 * Both kinds of activation lead to the same window preparation, so activating again keeps the
 * content already in place.
 */
#include "platform/react/ReactApplication.h"

#include <memory>

#include "platform/ui/Frame.h"
#include "platform/ui/Window.h"

namespace platform::react {

ReactApplication::ReactApplication() : host_(std::make_shared<ReactNativeHost>()) {}

void ReactApplication::OnLaunched(const platform::ui::LaunchActivatedEventArgs&) {
  PrepareWindow();
}

void ReactApplication::OnActivated(const platform::ui::IActivatedEventArgs&) {
  PrepareWindow();
}

void ReactApplication::PrepareWindow() {
  auto* window = platform::ui::Window::Current();
  // Without a current window there is nothing to prepare, and the activation passes silently.
  if (!window) return;
  if (!window->Content()) window->Content(std::make_shared<platform::ui::Frame>());
  window->Activate();
}

}  // namespace platform::react
