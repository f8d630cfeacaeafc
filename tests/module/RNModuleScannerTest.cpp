// The keyboard-wedge scanner: key names, the "]Q" framing and SignalEvent, with keys routed
// through the main window as the key sources deliver them.
#include <gtest/gtest.h>

#include <map>

#include "module/RNModule.h"
#include "tests/module/ModuleFixture.h"

namespace MelvatroKiosk::testing {
namespace {

using platform::ui::VirtualKey;

// Keys by the names they give (the framing sees nothing else).
VirtualKey Key(const std::string& name) {
  // Maps the names the cases use to key codes. Digits are left out because the branch below
  // computes them, and at() throws on a name missing from the table, so a typo in a case fails the
  // test and does not press some other key.
  static const std::map<std::string, int> keys = {
      {"]", 221},    {"Q", 81},  {"Shift", 16}, {"A", 65},    {"B", 66},
      {"Enter", 13}, {"-", 189}, {"Pad1", 97},  {"190", 190},
  };
  // A digit key's code equals its ASCII character, so "1" becomes 49. Only one-character names
  // take this path, which leaves "190" to the table as a name of its own.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    return static_cast<VirtualKey>(name[0]);
  }
  return static_cast<VirtualKey>(keys.at(name));
}

// Pairs a module with the list its callback fills. The list is shared, so the callback and the
// test see the same entries and either may go first.
struct Scanner {
  std::shared_ptr<RNModule> module;
  // Its key handler stays with the window, so what it records outlives a test case.
  std::shared_ptr<std::vector<std::string>> scans = std::make_shared<std::vector<std::string>>();
};

class RNModuleScannerTest : public ModuleFixture {
 protected:
  // A module whose key handler is subscribed, recording its scans.
  Scanner NewScanner() {
    Scanner scanner{std::make_shared<RNModule>()};
    // The callback holds its own reference to the list, not to the Scanner, which is returned by
    // value. It also checks that a scan arrives on the window's UI thread.
    scanner.module->SignalEvent([this, scans = scanner.scans](const std::string& value) {
      EXPECT_TRUE(view.Dispatcher().HasThreadAccess());
      scans->push_back(value);
    });
    scanner.module->Initialize(std::make_shared<RecordingReactContext>());
    // Initialize only queues the key subscription, so the queue has to run before the first key
    // press or the module would miss it.
    RunPosted();
    return scanner;
  }

  // Sends one key-down per name, in order and with no key-up, through the window that every
  // subscribed module listens to.
  void Press(const std::vector<std::string>& names) {
    for (const auto& name : names) view.Window().RouteKeyDown(Key(name));
  }
};

// Opening and closing follow different rules, and the cases pin both. Outside a scan, Q must come
// directly after a lone bracket: "]", "]", "Q" opens nothing, so 7 is lost and the next marker
// opens the scan that yields "8". Inside a scan the same three keys do close it, and the extra
// bracket stays as content, giving "]". A closing marker is not reused as an opening one, so two
// scans in a row need four markers.
TEST_F(RNModuleScannerTest, FramesTheKeyNamesBetweenTwoMarkers) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> scans;
  };
  const Case cases[] = {
      {"digits", {"]", "Q", "1", "2", "3", "]", "Q"}, {"123"}},
      {"nothing between", {"]", "Q", "]", "Q"}, {""}},
      {"one digit", {"]", "Q", "5", "]", "Q"}, {"5"}},
      {"modifiers and upper-case letters",
       {"]", "Q", "Shift", "A", "Shift", "B", "]", "Q"},
       {"ShiftAShiftB"}},
      {"Enter", {"]", "Q", "1", "Enter", "]", "Q"}, {"1Enter"}},
      {"minus, number pad, full stop",
       {"]", "Q", "1", "-", "2", "Pad1", "190", "]", "Q"},
       {"1-2Pad1190"}},
      {"no key between opening marker keys",
       {"]", "Shift", "Q", "1", "]", "Q", "9", "]", "Q"},
       {"9"}},
      {"a doubled bracket opens nothing", {"]", "]", "Q", "7", "]", "Q", "8", "]", "Q"}, {"8"}},
      {"a broken marker inside a scan is kept",
       {"]", "Q", "1", "]", "Shift", "Q", "2", "]", "Q"},
       {"1]ShiftQ2"}},
      {"a bracket key inside a scan", {"]", "Q", "]", "]", "Q"}, {"]"}},
      {"scans in a row", {"]", "Q", "1", "]", "Q", "]", "Q", "2", "]", "Q"}, {"1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new module, so framing left half done by one case cannot leak into the
    // next. Modules from earlier cases still hear these keys but write to their own lists.
    const auto scanner = NewScanner();
    Press(c.keys);
    EXPECT_EQ(*scanner.scans, c.scans);
  }
}

TEST_F(RNModuleScannerTest, KeyNamesAreTheMemberNamesWithTheirExceptions) {
  // Codes paired with the text they add to a scan. Most give a key name, 189 and 221 give the
  // character itself, and codes such as 186 or 255 come out as their decimal number.
  const std::pair<int, const char*> names[] = {
      {48, "0"},           {57, "9"},          {96, "Pad0"},        {105, "Pad9"},
      {144, "KeyLock"},    {189, "-"},         {221, "]"},          {65, "A"},
      {90, "Z"},           {16, "Shift"},      {17, "Control"},     {13, "Enter"},
      {9, "Tab"},          {32, "Space"},      {8, "Back"},         {27, "Escape"},
      {20, "CapitalLock"}, {160, "LeftShift"}, {161, "RightShift"}, {186, "186"},
      {187, "187"},        {188, "188"},       {190, "190"},        {191, "191"},
      {192, "192"},        {219, "219"},       {220, "220"},        {222, "222"},
      {255, "255"},
  };
  // One scanner serves all rows: every round ends with a closing marker, so the framing is back at
  // its start, and clearing the list leaves just that round's scan to compare. For 221 the keys
  // are "]Q", "]", "]Q", which yields "]".
  const auto scanner = NewScanner();
  for (const auto& [value, name] : names) {
    scanner.scans->clear();
    Press({"]", "Q"});
    view.Window().RouteKeyDown(static_cast<VirtualKey>(value));
    Press({"]", "Q"});
    EXPECT_EQ(*scanner.scans, std::vector<std::string>{name}) << value;
  }
}

// The framing runs even with no callback set: "7" is completed and thrown away, which puts the
// module back outside a scan. The 8 is therefore ignored, the next marker opens, and only "9" is
// delivered. Had the framing stood still, the result would differ.
TEST_F(RNModuleScannerTest, AScanWithoutACallbackIsDroppedAndTheFramingStartsAfresh) {
  const auto scanner = NewScanner();
  scanner.module->SignalEvent(nullptr);
  Press({"]", "Q", "7", "]", "Q"});
  std::vector<std::string> later;
  scanner.module->SignalEvent([&](const std::string& value) { later.push_back(value); });
  Press({"8", "]", "Q", "9", "]", "Q"});
  EXPECT_TRUE(scanner.scans->empty());
  EXPECT_EQ(later, std::vector<std::string>{"9"});
  // The key handler outlives this test body while the callback refers to a local list, so the
  // callback is taken off before that list goes.
  scanner.module->SignalEvent(nullptr);
}

TEST_F(RNModuleScannerTest, KeysBeforeTheSubscriptionAreNotSeenAndEveryKeyGoesOnUnhandled) {
  const auto early = NewScanner();
  auto late = std::make_shared<RNModule>();
  std::vector<std::string> scans;
  late->SignalEvent([&](const std::string& value) { scans.push_back(value); });
  late->Initialize(std::make_shared<RecordingReactContext>());
  Press({"]", "Q"});  // the subscription is still queued on the UI loop
  RunPosted();
  std::vector<bool> handled;
  // Added after both modules' handlers, to record the Handled flag as it stands for a later
  // listener. The six keys pressed below must give six false values.
  view.CoreWindow().KeyDown([&](platform::ui::CoreWindow&, platform::ui::KeyEventArgs& args) {
    handled.push_back(args.Handled);
  });
  // The late module first sees "1" outside a scan, takes the marker after it as an opening and
  // reports "2". For the early module that same marker closes "1", and 2 then falls between scans.
  Press({"1", "]", "Q", "2", "]", "Q"});
  EXPECT_EQ(scans, std::vector<std::string>{"2"});
  // A module subscribed before saw the first marker too; each frames on its own.
  EXPECT_EQ(*early.scans, std::vector<std::string>{"1"});
  EXPECT_EQ(handled, std::vector<bool>(6, false));
}

// Goes through the registered provider, so the callback is the one the builder's initializers
// install, not one set by the test. The emitted value is the plain text between the markers.
TEST_F(RNModuleScannerTest, TheRegisteredModuleEmitsSignalEventWithTheCodeItself) {
  RecordingModuleBuilder builder;
  const auto registered = NewModule(builder);
  const auto context = std::make_shared<RecordingReactContext>();
  builder.Initialize(context);
  RunPosted();
  Press({"]", "Q", "4", "2", "]", "Q"});
  const auto events = context->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].emitter, "RCTDeviceEventEmitter");
  EXPECT_EQ(events[0].name, "SignalEvent");
  EXPECT_EQ(events[0].value, "42");
}

}  // namespace
}  // namespace MelvatroKiosk::testing
