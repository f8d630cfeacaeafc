#pragma once
// A frame shows one page at a time and navigates between page types.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/ui/Event.h"
#include "platform/ui/Page.h"
#include "platform/ui/UIElement.h"

namespace platform::ui {

enum class TypeKind { Primitive = 0, Metadata = 1, Custom = 2 };

// A type as the platform names it, with the way to create one when it is a page type.
struct TypeName {
  std::string Name;
  TypeKind Kind = TypeKind::Custom;
  std::function<std::shared_ptr<Page>()> ActivatePage;  // empty: not a page type

  // The page type T (default-constructible, derived from Page), named by its C++ name
  // ("MelvatroKiosk::MainPage").
  template <class T>
  static TypeName Of();
};

struct NavigationEventArgs {
  std::shared_ptr<Page> Content;  // the new page
  std::optional<std::string> Parameter;
  std::string SourcePageType;  // the page type's name
};

class Frame : public UIElement {
 public:
  Frame() = default;

  // Creates a new page of `sourcePageType`, makes it the content, tells it the parameter and
  // raises Navigated. False when the type is not a page type; a failure of the page's
  // construction escapes. On the UI thread.
  bool Navigate(const TypeName& sourcePageType,
                std::optional<std::string> parameter = std::nullopt);

  // The page shown, or none before the first navigation.
  const std::shared_ptr<Page>& Content() const { return content_; }
  // Navigations made so far.
  int NavigationCount() const { return navigationCount_; }

  Event<const NavigationEventArgs&> Navigated;

 private:
  std::shared_ptr<Page> content_;
  int navigationCount_ = 0;
};

std::string DemangledTypeName(const std::type_info& type);

template <class T>
TypeName TypeName::Of() {
  static_assert(std::is_base_of_v<Page, T>, "a frame shows pages");
  return TypeName{DemangledTypeName(typeid(T)), TypeKind::Custom,
                  [] { return std::shared_ptr<Page>(std::make_shared<T>()); }};
}

}  // namespace platform::ui
