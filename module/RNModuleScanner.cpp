#include "module/RNModule.h"

namespace MelvatroKiosk {

// The keyboard-wedge scanner is not built yet: no key handler is subscribed.
void RNModule::InitSerialAgent() {}

}  // namespace MelvatroKiosk
