/*
 * Loads small pieces of markup through Application::LoadComponent and checks what they build. The
 * markup is registered under a URI and loaded into a ConnectedPage while a TypedApplication runs,
 * since that application supplies the types behind the element names. LabelType then creates the
 * Label and sets its members from attribute text, and the page records each connection. Bad markup
 * must end in an exception whose text says what was wrong.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Page.h"
#include "tests/platform/ui/TestApplication.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Label : public UIElement {
 public:
  Label() = default;
  std::string text;
};

// Describes Label to the loader, which creates elements and sets members by name without knowing
// the C++ class.
class LabelType : public IXamlType {
 public:
  std::string FullName() const override { return "test.controls.Label"; }
  UIElementPtr ActivateInstance() const override { return std::make_shared<Label>(); }
  void SetMember(UIElement& instance, const std::string& member,
                 const std::string& value) const override {
    // The markup's member name is "Text", not the C++ field name. This message is the one that the
    // bad-markup table expects for "Colour".
    if (member != "Text") throw system::ArgumentException("no member " + member);
    // The cast is unchecked, so the instance must be one that ActivateInstance of this type made.
    static_cast<Label&>(instance).text = value;
  }
};

// Knows a single type. Both lookups end in the one by full name, and null means unknown, which the
// loader turns into its "unknown type" error.
class TypedApplication : public RecordingApplication, public IXamlMetadataProvider {
 public:
  IXamlTypePtr GetXamlType(const TypeName& type) override { return GetXamlType(type.Name); }
  IXamlTypePtr GetXamlType(const std::string& fullName) override {
    if (fullName == "test.controls.Label") return std::make_shared<LabelType>();
    return nullptr;
  }
  // Can stay empty because the markup uses "using:" namespaces: with c bound to test.controls,
  // c:Label already gives the full name test.controls.Label.
  std::vector<XmlnsDefinition> GetXmlnsDefinitions() override { return {}; }
};

// Keeps each Connect call with its id and target, so a test can see how many there were and for
// which element.
class ConnectedPage : public Page, public IComponentConnector {
 public:
  ConnectedPage() = default;
  void Connect(std::int32_t connectionId, const UIElementPtr& target) override {
    connections.emplace_back(connectionId, target);
  }
  std::vector<std::pair<std::int32_t, UIElementPtr>> connections;
};

void RunTyped(const std::function<void()>& body) {
  RunApplication(body, [] { new TypedApplication(); });
}

// Besides the label, it makes the reader cope with an XML declaration, a comment, an attribute in
// single quotes and an ampersand entity.
constexpr const char* kPage = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- A page with one label. -->
<Page x:Class="test.ConnectedPage"
      xmlns="http://schemas.microsoft.com/winfx/2006/xaml/presentation"
      xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml"
      xmlns:c="using:test.controls">
  <c:Label x:Name="label" x:ConnectionId='7' Text="fish &amp; chips" />
</Page>
)";

TEST(LoadComponentTest, CreatesTheElementsSetsTheirMembersAndConnectsThem) {
  Application::RegisterResource("ms-appx:///Test.xaml", kPage);
  RunTyped([] {
    ConnectedPage page;
    Application::LoadComponent(page, "ms-appx:///Test.xaml",
                               ComponentResourceLocation::Application);
    auto label = std::dynamic_pointer_cast<Label>(page.Content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "fish & chips");
    ASSERT_EQ(page.connections.size(), 1u);
    EXPECT_EQ(page.connections[0].first, 7);
    // The connected target must be the very object that became the page's content, not a second
    // instance.
    EXPECT_EQ(page.connections[0].second, label);
  });
}

TEST(LoadComponentTest, AnElementWithoutConnectionIdIsNotConnected) {
  // Has neither a class nor a default namespace, and the load below leaves out the resource
  // location; both must be accepted.
  Application::RegisterResource("ms-appx:///Plain.xaml",
                                R"(<Page xmlns:c="using:test.controls"><c:Label/></Page>)");
  RunTyped([] {
    ConnectedPage page;
    Application::LoadComponent(page, "ms-appx:///Plain.xaml");
    EXPECT_TRUE(std::dynamic_pointer_cast<Label>(page.Content()));
    EXPECT_TRUE(page.connections.empty());
  });
}

TEST(LoadComponentTest, FailsClearlyOnWhatItCannotLoad) {
  struct Case {
    const char* markup;
    const char* message;
  };
  const Case cases[] = {
      {R"(<Page xmlns:c="using:test.controls"><c:Button/></Page>)",
       "unknown type 'test.controls.Button'"},
      {R"(<Page><d:Label/></Page>)", "line 1: the prefix 'd' is not declared"},
      {R"(<Page xmlns:c="using:test.controls"><c:Label Colour="red"/></Page>)", "no member Colour"},
      {R"(<Page xmlns:c="using:test.controls"><c:Label x:ConnectionId="two"/></Page>)",
       "bad connection id 'two'"},
      {"<Page>\n  <Label>\n</Page>", "line 3: element 'Label' is closed by another"},
      {R"(<Page>text</Page>)", "text content is not supported"},
      {R"(<Page xmlns:c="using:test.controls"><c:Label/><c:Label/></Page>)",
       "a component holds one element"},
      {"", "the markup holds no element"},
  };
  RunTyped([&] {
    for (const auto& c : cases) {
      // Reuses one URI, so a new registration must replace the old one; otherwise the previous
      // case's message would come back.
      Application::RegisterResource("ms-appx:///Bad.xaml", c.markup);
      ConnectedPage page;
      try {
        Application::LoadComponent(page, "ms-appx:///Bad.xaml");
        ADD_FAILURE() << "loaded: " << c.markup;
      } catch (const system::Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.markup;
      }
    }
    ConnectedPage page;
    EXPECT_THROW(Application::LoadComponent(page, "ms-appx:///Missing.xaml"),
                 system::ArgumentException);
  });
}

}  // namespace
}  // namespace platform::ui
