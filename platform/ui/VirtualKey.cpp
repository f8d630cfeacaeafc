/*
 * Key names come from lookup tables fixed at compile time. Digits, letters, number pad and
 * function keys form unbroken runs of values and are found by subtracting the start of the run.
 * The remaining names sit in an array indexed by the key's value, where an empty entry means that
 * the value has no name.
 */
#include "platform/ui/VirtualKey.h"

#include <array>
#include <string>

namespace platform::ui {

namespace {

// Member names by value. Two values carry two names in the enumeration; these give the first
// declared: 21 "Kana" (also "Hangul"), 25 "Hanja" (also "Kanji").
constexpr std::array<std::string_view, 219> MakeNames() {
  // All entries start as empty views, and those the table below doesn't fill stay so. The size 219
  // is the highest value, 218, plus one; a name for a higher value needs a larger array here and
  // in the return type.
  std::array<std::string_view, 219> names{};
  // The values 48-57, 65-90, 96-105 and 112-135 are left out because GetVirtualKeyName answers
  // them from the other tables before it looks here.
  constexpr std::pair<int, std::string_view> fixed[] = {
      {0, "None"},
      {1, "LeftButton"},
      {2, "RightButton"},
      {3, "Cancel"},
      {4, "MiddleButton"},
      {5, "XButton1"},
      {6, "XButton2"},
      {8, "Back"},
      {9, "Tab"},
      {12, "Clear"},
      {13, "Enter"},
      {16, "Shift"},
      {17, "Control"},
      {18, "Menu"},
      {19, "Pause"},
      {20, "CapitalLock"},
      {21, "Kana"},
      {22, "ImeOn"},
      {23, "Junja"},
      {24, "Final"},
      {25, "Hanja"},
      {26, "ImeOff"},
      {27, "Escape"},
      {28, "Convert"},
      {29, "NonConvert"},
      {30, "Accept"},
      {31, "ModeChange"},
      {32, "Space"},
      {33, "PageUp"},
      {34, "PageDown"},
      {35, "End"},
      {36, "Home"},
      {37, "Left"},
      {38, "Up"},
      {39, "Right"},
      {40, "Down"},
      {41, "Select"},
      {42, "Print"},
      {43, "Execute"},
      {44, "Snapshot"},
      {45, "Insert"},
      {46, "Delete"},
      {47, "Help"},
      {91, "LeftWindows"},
      {92, "RightWindows"},
      {93, "Application"},
      {95, "Sleep"},
      {106, "Multiply"},
      {107, "Add"},
      {108, "Separator"},
      {109, "Subtract"},
      {110, "Decimal"},
      {111, "Divide"},
      {136, "NavigationView"},
      {137, "NavigationMenu"},
      {138, "NavigationUp"},
      {139, "NavigationDown"},
      {140, "NavigationLeft"},
      {141, "NavigationRight"},
      {142, "NavigationAccept"},
      {143, "NavigationCancel"},
      {144, "NumberKeyLock"},
      {145, "Scroll"},
      {160, "LeftShift"},
      {161, "RightShift"},
      {162, "LeftControl"},
      {163, "RightControl"},
      {164, "LeftMenu"},
      {165, "RightMenu"},
      {166, "GoBack"},
      {167, "GoForward"},
      {168, "Refresh"},
      {169, "Stop"},
      {170, "Search"},
      {171, "Favorites"},
      {172, "GoHome"},
      {195, "GamepadA"},
      {196, "GamepadB"},
      {197, "GamepadX"},
      {198, "GamepadY"},
      {199, "GamepadRightShoulder"},
      {200, "GamepadLeftShoulder"},
      {201, "GamepadLeftTrigger"},
      {202, "GamepadRightTrigger"},
      {203, "GamepadDPadUp"},
      {204, "GamepadDPadDown"},
      {205, "GamepadDPadLeft"},
      {206, "GamepadDPadRight"},
      {207, "GamepadMenu"},
      {208, "GamepadView"},
      {209, "GamepadLeftThumbstickButton"},
      {210, "GamepadRightThumbstickButton"},
      {211, "GamepadLeftThumbstickUp"},
      {212, "GamepadLeftThumbstickDown"},
      {213, "GamepadLeftThumbstickRight"},
      {214, "GamepadLeftThumbstickLeft"},
      {215, "GamepadRightThumbstickUp"},
      {216, "GamepadRightThumbstickDown"},
      {217, "GamepadRightThumbstickRight"},
      {218, "GamepadRightThumbstickLeft"},
  };
  // A value listed twice would silently keep its last name. Since this runs in a constant
  // expression, a value outside the array stops the build.
  for (const auto& [value, name] : fixed) names[value] = name;
  return names;
}

constexpr auto kNames = MakeNames();

// The position in each of these run tables is the key's value minus the first value of its run, so
// the order of the entries matters.
constexpr std::array<std::string_view, 10> kNumbers = {"Number0", "Number1", "Number2", "Number3",
                                                       "Number4", "Number5", "Number6", "Number7",
                                                       "Number8", "Number9"};
constexpr std::array<std::string_view, 10> kNumberPads = {
    "NumberPad0", "NumberPad1", "NumberPad2", "NumberPad3", "NumberPad4",
    "NumberPad5", "NumberPad6", "NumberPad7", "NumberPad8", "NumberPad9"};
// Twenty-four entries cover exactly 112 to 135. The range test in GetVirtualKeyName has to change
// along with this table.
constexpr std::array<std::string_view, 24> kFunctionKeys = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

// The returned view refers to static storage, so it stays valid for the whole run and the caller
// frees nothing.
std::optional<std::string_view> GetVirtualKeyName(VirtualKey key) {
  // A signed number lets the checks below catch negative values before they are used as an index.
  const auto value = static_cast<std::int32_t>(key);
  // Value 53 gives index 5, "Number5".
  if (value >= 48 && value <= 57) return kNumbers[value - 48];
  // Value 81 gives offset 16, "Q". The view is one character long and is followed by the rest of
  // the alphabet, not by a terminating null, so its data() must not be used as a C string.
  if (value >= 65 && value <= 90) return kLetters.substr(value - 65, 1);
  if (value >= 96 && value <= 105) return kNumberPads[value - 96];
  // Value 123 gives index 11, "F12".
  if (value >= 112 && value <= 135) return kFunctionKeys[value - 112];
  // The bounds are tested before the array is read. Gaps inside it, such as 7 or 186, give no
  // name, whereas 0 does have one, "None".
  if (value < 0 || value >= static_cast<std::int32_t>(kNames.size()) || kNames[value].empty()) {
    return std::nullopt;
  }
  return kNames[value];
}

}  // namespace platform::ui
