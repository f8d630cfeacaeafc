#include "platform/config/Settings.h"

namespace platform::config {

namespace {
// Set before the application starts and only read after that, so it needs no lock.
Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}
}  // namespace

const Settings& Settings::Current() {
  return CurrentSettings();
}

void Settings::SetCurrent(Settings settings) {
  CurrentSettings() = std::move(settings);
}

}  // namespace platform::config
