#pragma once
// The React host: its settings, its package providers and its one JavaScript instance.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/react/JSRuntime.h"
#include "platform/react/ReactInstanceSettings.h"
#include "platform/react/ReactPackage.h"

namespace platform::react {

class ReactInstance;

class ReactNativeHost {
 public:
  ReactNativeHost();
  ~ReactNativeHost();
  ReactNativeHost(const ReactNativeHost&) = delete;
  ReactNativeHost& operator=(const ReactNativeHost&) = delete;

  ReactInstanceSettings& InstanceSettings() { return instanceSettings_; }
  // Asked for their packages in this order when the instance starts.
  std::vector<IReactPackageProviderPtr>& PackageProviders() { return packageProviders_; }

  // Runs the root component registered under `componentName`. The first call starts the one
  // JavaScript instance: on the host's JS thread it asks every package provider for its
  // package (once), creates each module through its provider (once) and runs its initializers,
  // then runs the bundle and the component. Later calls run the component again in the same
  // instance. Returns at once; callable from any thread.
  void RunRootComponent(const std::string& componentName);

  // True once the instance was started.
  bool IsInstanceLoaded() const;

  // Ends the JavaScript instance (the JavaScript runtime with it) and waits for its JS thread;
  // not callable from that thread. Nothing is reported.
  void UnloadInstance();

  // Called, once, when the instance cannot start (missing bundle or runtime, a failing
  // package provider) or its JavaScript runtime ends by itself; `reason` is one line. Default:
  // the line goes to stderr and the process ends with status 1. Set before the first run.
  using InstanceFailedHandler = std::function<void(const std::string& reason)>;
  void InstanceFailed(InstanceFailedHandler handler) { instanceFailed_ = std::move(handler); }

  // Where a line about a failed Void method, an unknown method or a malformed message from the
  // JavaScript side goes. Default: stderr. Set before the first run.
  using MethodFailedHandler = std::function<void(const std::string& what)>;
  void MethodFailed(MethodFailedHandler handler) { methodFailed_ = std::move(handler); }

  // Makes the JavaScript side of the instance (default: Node.js running the host prelude and
  // the bundle). Tests put a driver in its place. Set before the first run.
  void JavaScriptRuntimeFactory(JSRuntimeFactory factory) { runtimeFactory_ = std::move(factory); }

 private:
  ReactInstanceSettings instanceSettings_;
  std::vector<IReactPackageProviderPtr> packageProviders_;
  InstanceFailedHandler instanceFailed_;
  MethodFailedHandler methodFailed_;
  JSRuntimeFactory runtimeFactory_;
  mutable std::mutex mutex_;
  std::shared_ptr<ReactInstance> instance_;
};

using ReactNativeHostPtr = std::shared_ptr<ReactNativeHost>;

}  // namespace platform::react
