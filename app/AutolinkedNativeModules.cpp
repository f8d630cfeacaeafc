/*
 * Activates five component packages by runtime class name and appends each provider to the
 * caller's list, after whatever the list already holds. App's constructor calls this before it
 * adds ReactPackageProvider, so these five come first. Each activation is finished before its
 * append, so when one throws, the earlier providers stay in the list and the later ones are not
 * tried.
 */
#include "app/AutolinkedNativeModules.h"

#include "platform/react/RuntimeClass.h"

namespace MelvatroKiosk {

void AutolinkedNativeModules::RegisterAutolinkedNativeModulePackages(
    std::vector<platform::react::IReactPackageProviderPtr>& packageProviders) {
  using platform::react::IReactPackageProvider;
  using platform::react::RuntimeClass;
  packageProviders.push_back(RuntimeClass::Activate<IReactPackageProvider>(
      "ReactNativeAsyncStorage.ReactPackageProvider"));
  packageProviders.push_back(
      RuntimeClass::Activate<IReactPackageProvider>("SliderWindows.ReactPackageProvider"));
  packageProviders.push_back(
      RuntimeClass::Activate<IReactPackageProvider>("ReactNativePicker.ReactPackageProvider"));
  packageProviders.push_back(
      RuntimeClass::Activate<IReactPackageProvider>("RNScreens.ReactPackageProvider"));
  packageProviders.push_back(
      RuntimeClass::Activate<IReactPackageProvider>("RNSVG.ReactPackageProvider"));
}

}  // namespace MelvatroKiosk
