/*
 * Answers type queries from the markup by full name. Two local type objects describe the page and
 * the React root view: they create instances and set members from text. Names other than these two
 * are passed to the providers the constructor lists, one after the other.
 */
#include "app/XamlTypeInfoProvider.h"

#include "app/MainPage.h"
#include "platform/react/ReactRootView.h"
#include "platform/react/XamlMetaDataProvider.h"
#include "platform/system/Errors.h"
#include "platform/ui/XamlControlsXamlMetaDataProvider.h"

namespace MelvatroKiosk {

namespace {

using platform::ui::IXamlType;
using platform::ui::UIElement;
using platform::ui::UIElementPtr;

// Never returns, so SetMember can call it as a guard and go on without an else branch.
[[noreturn]] void NoMember(const std::string& type, const std::string& member) {
  throw platform::system::ArgumentException("The type '" + type + "' has no member '" + member +
                                            "'.");
}

class MainPageType final : public IXamlType {
 public:
  std::string FullName() const override { return "MelvatroKiosk.MainPage"; }
  UIElementPtr ActivateInstance() const override { return std::make_shared<MainPage>(); }
  void SetMember(UIElement&, const std::string& member, const std::string&) const override {
    NoMember(FullName(), member);
  }
};

class ReactRootViewType final : public IXamlType {
 public:
  std::string FullName() const override { return "platform.react.ReactRootView"; }
  UIElementPtr ActivateInstance() const override {
    return std::make_shared<platform::react::ReactRootView>();
  }
  void SetMember(UIElement& instance, const std::string& member,
                 const std::string& value) const override {
    if (member != "ComponentName") NoMember(FullName(), member);
    // The static cast checks nothing at run time: the instance must be a ReactRootView, such as
    // one from ActivateInstance above.
    static_cast<platform::react::ReactRootView&>(instance).ComponentName(value);
  }
};

}  // namespace

XamlTypeInfoProvider::XamlTypeInfoProvider() {
  // List order is search order: when both providers know a name, the React one answers.
  otherProviders_.push_back(std::make_unique<platform::react::XamlMetaDataProvider>());
  otherProviders_.push_back(std::make_unique<platform::ui::XamlControlsXamlMetaDataProvider>());
}

XamlTypeInfoProvider::~XamlTypeInfoProvider() = default;

// Only the Name field counts, so both overloads give the same answer for the same name.
platform::ui::IXamlTypePtr XamlTypeInfoProvider::GetXamlType(const platform::ui::TypeName& type) {
  return GetXamlType(type.Name);
}

platform::ui::IXamlTypePtr XamlTypeInfoProvider::GetXamlType(const std::string& fullName) {
  // Each query makes a new type object. These objects hold no state, so two for one name behave
  // alike although their pointers differ.
  if (fullName == "MelvatroKiosk.MainPage") return std::make_shared<MainPageType>();
  if (fullName == "platform.react.ReactRootView") return std::make_shared<ReactRootViewType>();
  for (const auto& provider : otherProviders_) {
    if (auto type = provider->GetXamlType(fullName)) return type;
  }
  // Null tells the caller that neither the local types nor the listed providers know the name.
  return nullptr;
}

std::vector<platform::ui::XmlnsDefinition> XamlTypeInfoProvider::GetXmlnsDefinitions() {
  return {};
}

}  // namespace MelvatroKiosk
