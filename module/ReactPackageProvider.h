#pragma once
// The kiosk's own package: the native module the JavaScript application calls.

#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk {

class ReactPackageProvider final : public platform::react::IReactPackageProvider {
 public:
  void CreatePackage(platform::react::IReactPackageBuilder& packageBuilder) override;
};

}  // namespace MelvatroKiosk
