#include "app/App.h"

#include "app/AutolinkedNativeModules.h"
#include "app/MainPage.h"
#include "app/XamlTypeInfoProvider.h"
#include "module/ReactPackageProvider.h"
#include "platform/launcher/FullTrustProcessLauncher.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Window.h"

namespace MelvatroKiosk {

using platform::ui::Frame;
using platform::ui::TypeName;
using platform::ui::Window;

App::App() {
  JavaScriptBundleFile("index.windows");
  InstanceSettings().UseWebDebugger(false);
  InstanceSettings().UseFastRefresh(false);
  InstanceSettings().UseDeveloperSupport(false);
  AutolinkedNativeModules::RegisterAutolinkedNativeModulePackages(PackageProviders());
  PackageProviders().push_back(std::make_shared<ReactPackageProvider>());
  InitializeComponent();
}

App::~App() = default;

void App::InitializeComponent() {
  // The application's own markup holds only control resources; nothing of it is loaded here.
  if (!_contentLoaded) _contentLoaded = true;
}

void App::OnActivated(const platform::ui::IActivatedEventArgs& e) {
  auto* window = Window::Current();
  const bool hadContent = window && window->Content();
  ReactApplication::OnActivated(e);
  if (hadContent || !window) return;
  if (auto frame = std::dynamic_pointer_cast<Frame>(window->Content())) {
    frame->Navigate(TypeName::Of<MainPage>());
  }
}

void App::OnLaunched(const platform::ui::LaunchActivatedEventArgs& e) {
  ReactApplication::OnLaunched(e);
  // The base handling puts the frame into the window; without one there is nothing to show.
  if (auto* window = Window::Current()) {
    if (auto frame = std::dynamic_pointer_cast<Frame>(window->Content())) {
      frame->Navigate(TypeName::Of<MainPage>(), e.Arguments());
    }
  }
  // Neither awaited nor looked at: the companion's fate is its own.
  platform::launcher::FullTrustProcessLauncher::LaunchFullTrustProcessForCurrentAppAsync();
}

XamlTypeInfoProvider& App::AppProvider() {
  if (!_appProvider) _appProvider = std::make_unique<XamlTypeInfoProvider>();
  return *_appProvider;
}

platform::ui::IXamlTypePtr App::GetXamlType(const platform::ui::TypeName& type) {
  return AppProvider().GetXamlType(type);
}

platform::ui::IXamlTypePtr App::GetXamlType(const std::string& fullName) {
  return AppProvider().GetXamlType(fullName);
}

std::vector<platform::ui::XmlnsDefinition> App::GetXmlnsDefinitions() {
  return {};
}

}  // namespace MelvatroKiosk
