#pragma once

namespace MelvatroKiosk {

// Makes the application's markup resources ("ms-appx:///MainPage.xaml") known to the
// platform, as installing the package would. Call before the application starts.
void RegisterAppResources();

}  // namespace MelvatroKiosk
