#pragma once
// The application object: configures the React host before any window content exists and
// shows MainPage on activation.

#include <memory>
#include <string>
#include <vector>

#include "platform/react/ReactApplication.h"
#include "platform/ui/Markup.h"

namespace MelvatroKiosk {

class XamlTypeInfoProvider;

class App final : public platform::react::ReactApplication,
                  public platform::ui::IXamlMetadataProvider {
 public:
  App();
  ~App() override;

  void InitializeComponent();

  platform::ui::IXamlTypePtr GetXamlType(const platform::ui::TypeName& type) override;
  platform::ui::IXamlTypePtr GetXamlType(const std::string& fullName) override;
  std::vector<platform::ui::XmlnsDefinition> GetXmlnsDefinitions() override;

 protected:
  void OnActivated(const platform::ui::IActivatedEventArgs& e) override;
  void OnLaunched(const platform::ui::LaunchActivatedEventArgs& e) override;

 private:
  XamlTypeInfoProvider& AppProvider();

  bool _contentLoaded = false;
  // Created on the first type query, then kept.
  std::unique_ptr<XamlTypeInfoProvider> _appProvider;
};

}  // namespace MelvatroKiosk
