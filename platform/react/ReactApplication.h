#pragma once
// The application base of a React application: owns the host and its configuration.

#include <string>
#include <vector>

#include "platform/react/ReactNativeHost.h"
#include "platform/ui/Application.h"

namespace platform::react {

class ReactApplication : public platform::ui::Application {
 public:
  // The host, created with the application; its settings and package list are the ones below.
  const ReactNativeHostPtr& Host() const { return host_; }

  ReactInstanceSettings& InstanceSettings() { return host_->InstanceSettings(); }
  std::vector<IReactPackageProviderPtr>& PackageProviders() { return host_->PackageProviders(); }

  const std::string& JavaScriptBundleFile() const {
    return host_->InstanceSettings().JavaScriptBundleFile();
  }
  void JavaScriptBundleFile(std::string value) {
    host_->InstanceSettings().JavaScriptBundleFile(std::move(value));
  }

 protected:
  ReactApplication();

  // Base activation handling: when the window has no content, puts a new Frame into it; then
  // activates the window. Derived classes call it first.
  void OnLaunched(const platform::ui::LaunchActivatedEventArgs& e) override;
  void OnActivated(const platform::ui::IActivatedEventArgs& e) override;

 private:
  void PrepareWindow();

  ReactNativeHostPtr host_;
};

}  // namespace platform::react
