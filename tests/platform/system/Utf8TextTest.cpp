/*
 * A single table feeds byte strings to ToWellFormedUtf8 and compares the results: well-formed text
 * must come back unchanged, and ill-formed bytes must turn into U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/system/Utf8Text.h"

namespace platform::system {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Text, WellFormedTextIsKeptAndEachMaximalIllFormedRunBecomesOneReplacement) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // A std::string, so that sums such as r + r join text; two bare pointers cannot be added.
  const std::string r = R;
  // A run is as long as the bytes could still begin a valid sequence. ED A0 80 gives three
  // replacements because A0 may not follow ED, which leaves each byte on its own, while F0 9F 98
  // before "a" is a valid start cut short and gives one.
  const Case cases[] = {
      {"ASCII and a NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"Hangul, four-byte, byte-order mark", "\xEF\xBB\xBF\xEA\xB0\x80\xF0\x9F\x98\x80",
       "\xEF\xBB\xBF\xEA\xB0\x80\xF0\x9F\x98\x80"},
      {"stray continuation bytes",
       "a\x80\xBF"
       "b",
       "a" + r + r + "b"},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", r + r + r + r},
      {"overlong two-byte form", "\xC0\xAF", r + r},
      {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a cut sequence counts once",
       "\xF0\x9F\x98"
       "a",
       r + "a"},
      {"cut at the end", "ok\xEA\xB0", "ok" + r},
      {"the breaking byte is read afresh", "\xEA\xB0\xEA\xB0\x80", r + "\xEA\xB0\x80"},
      {"largest scalar values", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWellFormedUtf8(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace platform::system
