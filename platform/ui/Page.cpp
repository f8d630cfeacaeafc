/*
 * By default a page ignores navigation; pages that need the parameter override this.
 */
#include "platform/ui/Page.h"

namespace platform::ui {

void Page::OnNavigatedTo(const NavigationEventArgs&) {}

}  // namespace platform::ui
