#pragma once
// How a component's markup is connected to its code, and how the platform asks the
// application about types.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Frame.h"
#include "platform/ui/UIElement.h"

namespace platform::ui {

enum class ComponentResourceLocation { Application = 0, Nested = 1 };

// Implemented by a component whose markup names elements: while the markup loads, the platform
// calls Connect for each element that carries a connection id, in document order.
class IComponentConnector {
 public:
  virtual ~IComponentConnector() = default;
  virtual void Connect(std::int32_t connectionId, const UIElementPtr& target) = 0;
};

class IComponentConnector2 {
 public:
  virtual ~IComponentConnector2() = default;
  // The connector for compiled bindings of that element; none when there are none.
  virtual std::shared_ptr<IComponentConnector> GetBindingConnector(std::int32_t connectionId,
                                                                   const UIElementPtr& target) = 0;
};

// A type the markup may create: it makes new instances and sets their members from the
// markup's attribute texts.
class IXamlType {
 public:
  virtual ~IXamlType() = default;
  virtual std::string FullName() const = 0;
  virtual UIElementPtr ActivateInstance() const = 0;
  // Fails with platform::system::ArgumentException for a member the type does not have.
  virtual void SetMember(UIElement& instance, const std::string& member,
                         const std::string& value) const = 0;
};

using IXamlTypePtr = std::shared_ptr<IXamlType>;

struct XmlnsDefinition {
  std::string XmlNamespace;
  std::string Namespace;
};

// The application answers the platform's type queries through this interface; the markup
// loader asks it for each element type by its markup name ("ReactRootView"). None: the
// provider does not describe the type.
class IXamlMetadataProvider {
 public:
  virtual ~IXamlMetadataProvider() = default;
  virtual IXamlTypePtr GetXamlType(const TypeName& type) = 0;
  virtual IXamlTypePtr GetXamlType(const std::string& fullName) = 0;
  virtual std::vector<XmlnsDefinition> GetXmlnsDefinitions() = 0;
};

}  // namespace platform::ui
