#pragma once
// The controls library's type information. The controls this program uses need no type of
// their own here, so it describes none.

#include "platform/ui/Markup.h"

namespace platform::ui {

class XamlControlsXamlMetaDataProvider final : public IXamlMetadataProvider {
 public:
  IXamlTypePtr GetXamlType(const TypeName& type) override;
  IXamlTypePtr GetXamlType(const std::string& fullName) override;
  std::vector<XmlnsDefinition> GetXmlnsDefinitions() override;
};

}  // namespace platform::ui
