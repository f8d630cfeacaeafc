/*
 * Answers each type lookup with null and lists no namespace definitions, whatever type or name it
 * is asked about.
 */
#include "platform/ui/XamlControlsXamlMetaDataProvider.h"

namespace platform::ui {

IXamlTypePtr XamlControlsXamlMetaDataProvider::GetXamlType(const TypeName&) {
  return nullptr;
}

IXamlTypePtr XamlControlsXamlMetaDataProvider::GetXamlType(const std::string&) {
  return nullptr;
}

std::vector<XmlnsDefinition> XamlControlsXamlMetaDataProvider::GetXmlnsDefinitions() {
  return {};
}

}  // namespace platform::ui
