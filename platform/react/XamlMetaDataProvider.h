#pragma once
// The host's own type information for markup. The host's views are described by the
// application's provider, so this one describes nothing.

#include "platform/ui/Markup.h"

namespace platform::react {

class XamlMetaDataProvider final : public platform::ui::IXamlMetadataProvider {
 public:
  platform::ui::IXamlTypePtr GetXamlType(const platform::ui::TypeName&) override { return {}; }
  platform::ui::IXamlTypePtr GetXamlType(const std::string&) override { return {}; }
  std::vector<platform::ui::XmlnsDefinition> GetXmlnsDefinitions() override { return {}; }
};

}  // namespace platform::react
