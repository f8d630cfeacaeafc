// Application::LoadComponent and the markup resources it reads.

#include <charconv>
#include <map>
#include <mutex>

#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/MarkupReader.h"
#include "platform/ui/Page.h"

namespace platform::ui {

namespace {

// Guards resources; LoadComponent holds it only to look up and copy the text, so parsing and
// element creation run unlocked.
std::mutex resourceMutex;
std::map<std::string, std::string, std::less<>> resources;

using Namespaces = std::map<std::string, std::string, std::less<>>;  // prefix -> namespace

// The full type name of an element: "react:ReactRootView" with xmlns:react="using:platform.react"
// is "platform.react.ReactRootView"; an element without prefix is named as written.
std::string FullTypeName(const MarkupElement& element, const Namespaces& namespaces) {
  const auto colon = element.Name.find(':');
  if (colon == std::string::npos) return element.Name;
  const auto prefix = element.Name.substr(0, colon);
  const auto found = namespaces.find(prefix);
  if (found == namespaces.end()) {
    throw system::FormatException("Bad markup at line " + std::to_string(element.Line) +
                                  ": the prefix '" + prefix + "' is not declared.");
  }
  return found->second + "." + element.Name.substr(colon + 1);
}

// Adds the element's "using:" prefixes, replacing an outer declaration of the same name:
// xmlns:local="using:app.views" maps "local" to "app.views". Other xmlns values are skipped, so a
// prefix bound to one counts as undeclared in FullTypeName.
void Declare(const MarkupElement& element, Namespaces& namespaces) {
  constexpr std::string_view kUsing = "using:";
  for (const auto& [name, value] : element.Attributes) {
    if (name.starts_with("xmlns:") && value.starts_with(kUsing)) {
      namespaces[name.substr(6)] = value.substr(kUsing.size());
    }
  }
}

std::int32_t ConnectionId(const MarkupElement& element, const std::string& text) {
  std::int32_t id = 0;
  const auto end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  // from_chars stops quietly at the first character that is not part of the number, so "12a"
  // yields 12 without an error and only the end check rejects it. Empty text and values beyond 32
  // bits come back as errors.
  if (error != std::errc{} || stop != end) {
    throw system::FormatException("Bad markup at line " + std::to_string(element.Line) +
                                  ": bad connection id '" + text + "'.");
  }
  return id;
}

// Takes the namespaces by value, so what this element declares does not leak back to the caller's
// map.
UIElementPtr Create(const MarkupElement& element, Namespaces namespaces,
                    IXamlMetadataProvider* types, IComponentConnector* connector) {
  // Comes before the name lookup because an element may declare the very prefix its own name uses.
  Declare(element, namespaces);
  const auto typeName = FullTypeName(element, namespaces);
  const IXamlTypePtr type = types ? types->GetXamlType(typeName) : nullptr;
  if (!type) {
    throw system::ArgumentException("The markup names the unknown type '" + typeName + "'.");
  }
  // Checked before activation, so markup with nested elements fails without creating an instance.
  if (!element.Children.empty()) {
    throw system::FormatException("Bad markup at line " + std::to_string(element.Line) + ": '" +
                                  element.Name + "' cannot hold elements.");
  }
  UIElementPtr instance = type->ActivateInstance();
  // Held back until the attributes are through, so Connect receives an instance with its members
  // set wherever x:ConnectionId stands among them.
  std::optional<std::int32_t> connectionId;
  for (const auto& [name, value] : element.Attributes) {
    if (name == "xmlns" || name.starts_with("xmlns:") || name == "x:Name" || name == "x:Uid") {
      continue;
    }
    if (name == "x:ConnectionId") {
      connectionId = ConnectionId(element, value);
      continue;
    }
    type->SetMember(*instance, name, value);
  }
  if (connectionId && connector) connector->Connect(*connectionId, instance);
  return instance;
}

}  // namespace

void Application::RegisterResource(std::string resourceLocator, std::string text) {
  std::lock_guard lock(resourceMutex);
  // Registering a locator again replaces its text.
  resources[std::move(resourceLocator)] = std::move(text);
}

void Application::LoadComponent(UIElement& component, const std::string& resourceLocator,
                                ComponentResourceLocation) {
  std::string text;
  {
    std::lock_guard lock(resourceMutex);
    const auto found = resources.find(resourceLocator);
    if (found == resources.end()) {
      throw system::ArgumentException("The resource '" + resourceLocator + "' does not exist.",
                                      "resourceLocator");
    }
    text = found->second;
  }
  const MarkupElement root = ReadMarkup(text);
  // An empty root is accepted: the loop below then creates nothing and leaves the component's
  // content as it was.
  if (root.Children.size() > 1) {
    throw system::FormatException("Bad markup at line " + std::to_string(root.Line) +
                                  ": a component holds one element.");
  }
  // The root element stands for the component itself; its children are created.
  Namespaces namespaces;
  // Prefixes declared on the root are visible to its child through this map.
  Declare(root, namespaces);
  // Null when there is no application or it provides no type information; Create then reports the
  // element's type as unknown.
  auto* types = dynamic_cast<IXamlMetadataProvider*>(Current());
  auto* connector = dynamic_cast<IComponentConnector*>(&component);
  for (const auto& child : root.Children) {
    UIElementPtr content = Create(child, namespaces, types, connector);
    // Connect has already run inside Create, so the component knows the element before it becomes
    // the page's content.
    if (auto* page = dynamic_cast<Page*>(&component)) page->Content(std::move(content));
  }
}

}  // namespace platform::ui
