/*
 * Navigation creates a page through the type's own factory, then announces it step by step: to the
 * page, to the Navigated listeners and to the current window. DemangledTypeName supplies the page
 * type names that TypeName::Of stores and Navigate passes on.
 */
#include "platform/ui/Frame.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/Window.h"

namespace platform::ui {

bool Frame::Navigate(const TypeName& sourcePageType, std::optional<std::string> parameter) {
  if (!sourcePageType.ActivatePage) return false;
  auto page = sourcePageType.ActivatePage();
  if (!page) return false;
  // Content and count change before anyone is told, so the page and the listeners already see the
  // new state.
  content_ = page;
  ++navigationCount_;
  const NavigationEventArgs e{page, std::move(parameter), sourcePageType.Name};
  page->OnNavigatedTo(e);
  Navigated.Raise(e);
  if (auto* window = Window::Current()) window->ContentChanged();
  return true;
}

std::string DemangledTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // This view points into the demangled buffer, so that buffer must live until the loop ends.
  const std::string_view full = status == 0 && demangled ? demangled.get() : type.name();
  // The platform writes type names with dots: "MelvatroKiosk.MainPage".
  std::string name;
  for (std::size_t at = 0; at < full.size(); ++at) {
    if (full.substr(at, 2) == "::") {
      name += '.';
      // Skips the second colon: "A::B" becomes "A.B".
      ++at;
    } else {
      name += full[at];
    }
  }
  return name;
}

}  // namespace platform::ui
