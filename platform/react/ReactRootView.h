#pragma once
// The element that shows a root component of the JavaScript application. Headless here:
// binding it runs the component, nothing is drawn.

#include <string>

#include "platform/react/ReactNativeHost.h"
#include "platform/ui/UIElement.h"

namespace platform::react {

class ReactRootView : public platform::ui::UIElement {
 public:
  ReactRootView() = default;

  // The name under which the JavaScript application registered the component to show.
  const std::string& ComponentName() const { return componentName_; }
  void ComponentName(std::string value);

  // Binding a host makes it run the view's component (ReactNativeHost::RunRootComponent) as
  // soon as both the host and a component name are set; changing either runs it again.
  const ReactNativeHostPtr& ReactNativeHost() const { return host_; }
  void ReactNativeHost(ReactNativeHostPtr host);

 private:
  void Run();

  std::string componentName_;
  ReactNativeHostPtr host_;
};

}  // namespace platform::react
