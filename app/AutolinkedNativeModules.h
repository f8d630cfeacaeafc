#pragma once
// The component packages the JavaScript application links.

#include <vector>

#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk {

class AutolinkedNativeModules {
 public:
  // Appends the providers of key/value storage, slider, picker, screens and SVG, in that
  // order, each activated by its runtime class name. A provider that cannot be activated
  // fails with the activation's error.
  static void RegisterAutolinkedNativeModulePackages(
      std::vector<platform::react::IReactPackageProviderPtr>& packageProviders);
};

}  // namespace MelvatroKiosk
