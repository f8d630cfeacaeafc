#pragma once
// A page: what a frame shows. A frame creates a new page object for each navigation to its
// type and tells it the navigation's parameter.

#include <optional>
#include <string>

#include "platform/ui/UIElement.h"

namespace platform::ui {

struct NavigationEventArgs;

class Page : public UIElement {
 public:
  // What the page's markup put into it (none until then).
  const UIElementPtr& Content() const { return content_; }
  void Content(UIElementPtr content) { content_ = std::move(content); }

 protected:
  Page() = default;

  // Called by the frame once the page is its content.
  virtual void OnNavigatedTo(const NavigationEventArgs& e);

 private:
  friend class Frame;
  UIElementPtr content_;
};

}  // namespace platform::ui
