/*
 * Builds the page in a fixed order: the constructor loads the markup, takes the root view that
 * Connect stored meanwhile, and gives it the React host of the running App. Key handling is
 * attached later, once the page reports that it is loaded.
 */
#include "app/MainPage.h"

#include "app/App.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"

namespace MelvatroKiosk {

using platform::ui::Application;

MainPage::MainPage() {
  InitializeComponent();
  auto* app = dynamic_cast<App*>(Application::Current());
  if (!app) throw platform::system::InvalidCastException("The current application is not the App.");
  // Only Connect sets this pointer, so it is still empty when the load delivered no element for
  // connection 2.
  if (!reactRootView) throw platform::system::NullReferenceException();
  reactRootView->ReactNativeHost(app->Host());
  Loaded([this](platform::ui::UIElement& sender, const platform::ui::RoutedEventArgs& e) {
    OnLoaded(sender, e);
  });
}

void MainPage::InitializeComponent() {
  if (_contentLoaded) return;
  // Set before the load, so a call made while the markup is loading returns at once.
  _contentLoaded = true;
  Application::LoadComponent(*this, "ms-appx:///MainPage.xaml",
                             platform::ui::ComponentResourceLocation::Application);
}

void MainPage::Connect(std::int32_t connectionId, const platform::ui::UIElementPtr& target) {
  if (connectionId == 2) {
    auto view = std::dynamic_pointer_cast<platform::react::ReactRootView>(target);
    // The cast gives null for a null target as well as for a wrong type. Only the wrong type
    // throws; a null target empties reactRootView.
    if (!view && target) {
      throw platform::system::InvalidCastException(
          "The element of connection 2 is no ReactRootView.");
    }
    reactRootView = std::move(view);
  }
  _contentLoaded = true;
}

std::shared_ptr<platform::ui::IComponentConnector> MainPage::GetBindingConnector(
    std::int32_t, const platform::ui::UIElementPtr&) {
  return nullptr;
}

void MainPage::OnLoaded(platform::ui::UIElement&, const platform::ui::RoutedEventArgs&) {
  KeyDown([this](platform::ui::UIElement& sender, platform::ui::KeyRoutedEventArgs& e) {
    OnKeyDown(sender, e);
  });
}

// Keys are read at window level by the native module, not here.
void MainPage::OnKeyDown(platform::ui::UIElement&, platform::ui::KeyRoutedEventArgs&) {}

}  // namespace MelvatroKiosk
