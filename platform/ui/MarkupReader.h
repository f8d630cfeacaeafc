#pragma once
// Reads component markup: XML elements with attributes, comments and a declaration, and
// white space between elements. Internal to platform/ui.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

struct MarkupElement {
  std::string Name;  // as written, with its prefix: "react:ReactRootView"
  std::vector<std::pair<std::string, std::string>> Attributes;  // values with entities replaced
  std::vector<MarkupElement> Children;
  int Line = 1;
};

// The document's root element. Fails with platform::system::FormatException naming the line
// for anything else, text inside elements included.
MarkupElement ReadMarkup(std::string_view text);

}  // namespace platform::ui
