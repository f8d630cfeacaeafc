#pragma once
// The application's own package: the module "RNModule" and the value reader and writer of
// UsbRelayDeviceType.

#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk {

class ReactPackageProvider final : public platform::react::IReactPackageProvider {
 public:
  void CreatePackage(platform::react::IReactPackageBuilder& packageBuilder) override;

 private:
  void CreatePackageImplementation(platform::react::IReactPackageBuilder& packageBuilder);
  void CreateModules(platform::react::IReactPackageBuilder& packageBuilder);
  void CreateSerializers();
  void CreateEnumSerializers();
};

}  // namespace MelvatroKiosk
