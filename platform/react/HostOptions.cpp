#include "platform/react/HostOptions.h"

#include <filesystem>

#include "platform/system/ProcessOption.h"

namespace platform::react {

namespace {
system::ProcessOption<HostOptions>& Options() {
  static system::ProcessOption<HostOptions> options{{}};
  return options;
}
}  // namespace

std::string HostOptions::BundleDirectory() const {
  if (bundleRootPath) return *bundleRootPath;
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : executable.parent_path().string();
}

void SetHostOptions(HostOptions options) {
  Options().Set(std::move(options));
}

HostOptions CurrentHostOptions() {
  return Options().Get();
}

}  // namespace platform::react
