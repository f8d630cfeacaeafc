#pragma once
// The settings of the host's JavaScript instance. Set them before the first root view binds.

#include <optional>
#include <string>

namespace platform::react {

class ReactInstanceSettings {
 public:
  // The bundle's name without ".bundle" ("index.windows" is looked up as
  // "index.windows.bundle" in the bundle directory).
  const std::string& JavaScriptBundleFile() const { return javaScriptBundleFile_; }
  void JavaScriptBundleFile(std::string value) { javaScriptBundleFile_ = std::move(value); }

  // The bundle directory; none: the one of the process's HostOptions.
  const std::optional<std::string>& BundleRootPath() const { return bundleRootPath_; }
  void BundleRootPath(std::optional<std::string> value) { bundleRootPath_ = std::move(value); }

  // The JavaScript runtime to run; none: the one of the process's HostOptions.
  const std::optional<std::string>& JavaScriptRuntimePath() const { return runtimePath_; }
  void JavaScriptRuntimePath(std::optional<std::string> value) { runtimePath_ = std::move(value); }

  // Developer settings of a debugging host. This host has no web debugger, no fast refresh and
  // no developer menu: the flags are kept for whoever asks and change nothing. Like a debug
  // build of React Native for Windows, they start out on.
  bool UseWebDebugger() const { return useWebDebugger_; }
  void UseWebDebugger(bool value) { useWebDebugger_ = value; }
  bool UseFastRefresh() const { return useFastRefresh_; }
  void UseFastRefresh(bool value) { useFastRefresh_ = value; }
  bool UseDeveloperSupport() const { return useDeveloperSupport_; }
  void UseDeveloperSupport(bool value) { useDeveloperSupport_ = value; }

 private:
  std::string javaScriptBundleFile_ = "index.windows";
  std::optional<std::string> bundleRootPath_;
  std::optional<std::string> runtimePath_;
  bool useWebDebugger_ = true;
  bool useFastRefresh_ = true;
  bool useDeveloperSupport_ = true;
};

}  // namespace platform::react
