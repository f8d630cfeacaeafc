#include "platform/react/ReactNativeHost.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/react/HostOptions.h"
#include "platform/react/NodeRuntime.h"
#include "platform/react/ReactInstance.h"
#include "platform/system/ProcessExit.h"

namespace platform::react {

namespace {

void EndOnFailure(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
  platform::system::EndProcess(1);
}

}  // namespace

ReactNativeHost::ReactNativeHost() = default;

ReactNativeHost::~ReactNativeHost() {
  UnloadInstance();
}

void ReactNativeHost::RunRootComponent(const std::string& componentName) {
  std::lock_guard lock(mutex_);
  if (!instance_) {
    const auto defaults = CurrentHostOptions();
    const auto directory = instanceSettings_.BundleRootPath().value_or(defaults.BundleDirectory());
    ReactInstance::Options options;
    options.packageProviders = packageProviders_;
    options.startInfo.bundlePath =
        (std::filesystem::path(directory) / (instanceSettings_.JavaScriptBundleFile() + ".bundle"))
            .string();
    options.startInfo.runtimePath =
        instanceSettings_.JavaScriptRuntimePath().value_or(defaults.javaScriptRuntimePath);
    options.failed = instanceFailed_ ? instanceFailed_ : InstanceFailedHandler(&EndOnFailure);
    options.methodFailed = methodFailed_;
    auto runtime = runtimeFactory_ ? runtimeFactory_() : std::make_unique<NodeRuntime>();
    instance_ = std::make_shared<ReactInstance>(std::move(options), std::move(runtime));
    instance_->Start();
  }
  instance_->RunApplication(componentName);
}

bool ReactNativeHost::IsInstanceLoaded() const {
  std::lock_guard lock(mutex_);
  return instance_ != nullptr;
}

void ReactNativeHost::UnloadInstance() {
  std::shared_ptr<ReactInstance> instance;
  {
    std::lock_guard lock(mutex_);
    instance = std::move(instance_);
  }
  // Stop waits for the JS thread, so it runs outside the lock; module code there calling
  // IsInstanceLoaded would otherwise deadlock with it.
  if (instance) instance->Stop();
}

}  // namespace platform::react
