/*
 * Checks GetVirtualKeyName against two tables: numbers with the name they must give, and numbers
 * without a member, which must give nullopt.
 */
#include <gtest/gtest.h>

#include "platform/ui/VirtualKey.h"

namespace platform::ui {
namespace {

TEST(VirtualKeyTest, NamesTheMembersOfTheEnumeration) {
  // Holds both ends of the runs of digits, letters, number pad and function keys, such as 112 for
  // F1 and 135 for F24, where a lookup by offset would slip first.
  const std::pair<int, const char*> named[] = {
      {0, "None"},         {8, "Back"},         {9, "Tab"},
      {13, "Enter"},       {16, "Shift"},       {17, "Control"},
      {20, "CapitalLock"}, {21, "Kana"},        {25, "Hanja"},
      {27, "Escape"},      {32, "Space"},       {46, "Delete"},
      {48, "Number0"},     {57, "Number9"},     {65, "A"},
      {81, "Q"},           {90, "Z"},           {96, "NumberPad0"},
      {105, "NumberPad9"}, {106, "Multiply"},   {111, "Divide"},
      {112, "F1"},         {135, "F24"},        {144, "NumberKeyLock"},
      {160, "LeftShift"},  {161, "RightShift"}, {165, "RightMenu"},
      {172, "GoHome"},     {195, "GamepadA"},   {218, "GamepadRightThumbstickLeft"},
  };
  for (const auto& [value, name] : named) {
    EXPECT_EQ(GetVirtualKeyName(VirtualKey{value}), name) << value;
  }
}

TEST(VirtualKeyTest, ValuesWithoutMemberHaveNoName) {
  // Covers numbers far outside, -1 and 1000, and gaps beside named members: 173 directly follows
  // GoHome (172).
  for (const int value : {-1,  7,   10,  14,  94,  146, 173, 186, 187, 188, 189,
                          190, 191, 192, 219, 220, 221, 222, 226, 255, 1000}) {
    EXPECT_EQ(GetVirtualKeyName(VirtualKey{value}), std::nullopt) << value;
  }
}

}  // namespace
}  // namespace platform::ui
