#pragma once
// Where the React hosts of the process look for the bundle and which JavaScript runtime they
// run, where a host's instance settings name none. The program sets them at start, before the
// first root view binds.

#include <optional>
#include <string>

namespace platform::react {

struct HostOptions {
  // The bundle directory (host.bundle_dir, --bundle-dir); none: the executable's directory.
  std::optional<std::string> bundleRootPath;
  // The JavaScript runtime (host.node): a program looked up in PATH unless it holds a slash.
  std::string javaScriptRuntimePath = "node";

  // bundleRootPath, else the directory of the executable.
  std::string BundleDirectory() const;
};

void SetHostOptions(HostOptions options);
HostOptions CurrentHostOptions();

}  // namespace platform::react
