/*
 * Stores the component name and the host, and has the host run the component whenever a really new
 * value leaves both set.
 */
#include "platform/react/ReactRootView.h"

namespace platform::react {

void ReactRootView::ComponentName(std::string value) {
  if (value == componentName_) return;
  componentName_ = std::move(value);
  Run();
}

void ReactRootView::ReactNativeHost(ReactNativeHostPtr host) {
  if (host == host_) return;
  host_ = std::move(host);
  Run();
}

void ReactRootView::Run() {
  if (host_ && !componentName_.empty()) host_->RunRootComponent(componentName_);
}

}  // namespace platform::react
