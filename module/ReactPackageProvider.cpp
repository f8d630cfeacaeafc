#include "module/ReactPackageProvider.h"

namespace MelvatroKiosk {

// The native module is not registered yet.
void ReactPackageProvider::CreatePackage(platform::react::IReactPackageBuilder&) {}

}  // namespace MelvatroKiosk
