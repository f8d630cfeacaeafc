#include "app/Program.h"

#include "app/App.h"
#include "platform/ui/Application.h"

namespace MelvatroKiosk {

void Program::Main(const std::vector<std::string>&) {
  platform::ui::Application::Start(
      [](const platform::ui::ApplicationInitializationCallbackParams&) {
        // The platform keeps the object as the current application.
        new App();
      });
}

}  // namespace MelvatroKiosk
