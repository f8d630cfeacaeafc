#pragma once
// The type information of the application's markup: the types its markup names, and for any
// other type the host's provider, then the controls' provider.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Markup.h"

namespace MelvatroKiosk {

class XamlTypeInfoProvider final : public platform::ui::IXamlMetadataProvider {
 public:
  XamlTypeInfoProvider();
  ~XamlTypeInfoProvider() override;

  platform::ui::IXamlTypePtr GetXamlType(const platform::ui::TypeName& type) override;
  platform::ui::IXamlTypePtr GetXamlType(const std::string& fullName) override;
  std::vector<platform::ui::XmlnsDefinition> GetXmlnsDefinitions() override;

 private:
  std::vector<std::unique_ptr<platform::ui::IXamlMetadataProvider>> otherProviders_;
};

}  // namespace MelvatroKiosk
