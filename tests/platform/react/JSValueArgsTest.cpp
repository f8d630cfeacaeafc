/*
 * Checks how ReadArgs turns a JSON array of arguments into typed C++ values and how WriteArgs
 * builds such an array. Each test wraps parsed JSON in a JsonJSValueReader, reads into local
 * variables and compares them; many of these start with a value other than the expected one, so
 * that a variable left untouched is noticed. Reading moves the reader forward, so a second look at
 * the same arguments takes a new reader. The last test adds a type of its own through
 * JSValueSerializers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/react/JSValueArgs.h"
#include "platform/react/JsonJSValue.h"

namespace platform::react {
namespace {

// One value with its three readings. Integers keep the low 32 bits: 1e10 is 2 * 4294967296 +
// 1410065408, so 1410065408 is left. As a flag the number 0 is false, but the text "0" is true,
// since only an empty text is false. Null, objects and arrays give 0, false and an empty text.
struct Case {
  const char* json;  // one argument value
  std::int32_t asInteger;
  bool asFlag;
  const char* asText;  // the text it reads as
};

// The conversion rules of the host's typed reader, one row per value kind and edge.
const Case kCases[] = {
    {"5", 5, true, "5"},
    {"0", 0, false, "0"},
    {"-7", -7, true, "-7"},
    {"2.9", 2, true, "2.9"},
    {"-2.9", -2, true, "-2.9"},
    {"0.5", 0, true, "0.5"},
    {"1e21", -1, true, "1e+21"},  // saturates to 2^63-1, then its low 32 bits
    {"1e20", -1, true, "100000000000000000000"},
    {"-1e19", 0, true, "-10000000000000000000"},  // saturates to -2^63
    {"1e10", 1410065408, true, "10000000000"},
    {"-1e300", 0, true, "-1e+300"},
    {"123456789.125", 123456789, true, "123456789.125"},
    {"1.5e-7", 0, true, "1.5e-7"},
    {"0.000001", 0, true, "0.000001"},
    {"4294967298", 2, true, "4294967298"},  // low 32 bits
    {"2147483648", -2147483648, true, "2147483648"},
    {"true", 1, true, "true"},
    {"false", 0, false, "false"},
    {"\"42\"", 42, true, "42"},
    {"\"  -42 \"", -42, true, "  -42 "},
    {"\"+8\"", 8, true, "+8"},
    {"\"2.9\"", 0, true, "2.9"},
    {"\"1e3\"", 0, true, "1e3"},
    {"\"--1\"", 0, true, "--1"},
    {"\"-\"", 0, true, "-"},
    {"\"12a\"", 0, true, "12a"},
    {"\"4294967301\"", 5, true, "4294967301"},
    {"\"99999999999999999999\"", -1, true, "99999999999999999999"},  // saturates
    {"\"\"", 0, false, ""},
    {"\"0\"", 0, true, "0"},
    {"null", 0, false, ""},
    {"{\"a\":1}", 0, false, ""},
    {"[1,2]", 0, false, ""},
};

TEST(JSValueArgs, ConvertsEachValueKindByTheReaderRules) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    // The brackets make the value the first and only argument, as ReadArgs expects an array.
    const auto args = nlohmann::json::parse(std::string("[") + c.json + "]");
    // No row expects 99, so an integer that was never written cannot pass.
    std::int32_t integer = 99;
    bool flag = false;
    OptionalText text;
    // Three readers, because each ReadArgs call uses up the single argument.
    JsonJSValueReader r1(args), r2(args), r3(args);
    ReadArgs(r1, integer);
    ReadArgs(r2, flag);
    ReadArgs(r3, text);
    EXPECT_EQ(integer, c.asInteger);
    EXPECT_EQ(flag, c.asFlag);
    // Holds for null and containers too: the argument is there, so the text is present though
    // empty.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.asText);
  }
}

TEST(JSValueArgs, NaNReadsAsZeroAndTrue) {
  // JSON cannot carry NaN; the reader may still meet one written by native code.
  JsonJSValueReader reader(nlohmann::json::array({std::nan("")}));
  std::int32_t integer = 7;
  bool flag = false;
  ReadArgs(reader, integer);
  // The first reader already stands past its only item, and would give the default for a missing
  // argument.
  JsonJSValueReader again(nlohmann::json::array({std::nan("")}));
  ReadArgs(again, flag);
  EXPECT_EQ(integer, 0);
  // Unlike in JavaScript, where NaN counts as false.
  EXPECT_TRUE(flag);
}

TEST(JSValueArgs, MissingArgumentsTakeDefaultsAndNullDiffersFromMissing) {
  // The old contents show that ReadArgs resets a target whose argument is missing instead of
  // leaving it alone.
  OptionalText text{"stale"};
  OptionalTextList list{{"stale"}};
  std::int32_t integer = 5;
  bool flag = true;

  JsonJSValueReader none(nlohmann::json::array());
  ReadArgs(none, integer, flag, text, list);
  EXPECT_EQ(integer, 0);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(text.has_value());
  EXPECT_FALSE(list.has_value());

  JsonJSValueReader nulls(nlohmann::json::parse("[null, null]"));
  // A null counts as an argument, so both optionals end up holding something, an empty text and an
  // empty list, where the missing arguments above left them without a value.
  ReadArgs(nulls, text, list);
  EXPECT_EQ(text, std::string{});
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(JSValueArgs, ArgumentsThatAreNotAnArrayLeaveEveryParameterAtItsDefault) {
  // The object with the key "0" is among them because it could pass for an array in JavaScript; it
  // gives no arguments either.
  for (const char* json : {"5", "\"5\"", "{\"0\":5}", "null", "true"}) {
    SCOPED_TRACE(json);
    std::int32_t integer = 9;
    OptionalText text{"x"};
    JsonJSValueReader reader(nlohmann::json::parse(json));
    ReadArgs(reader, integer, text);
    EXPECT_EQ(integer, 0);
    EXPECT_FALSE(text.has_value());
  }
}

TEST(JSValueArgs, ReadsByPositionSkippingContainersAndExtras) {
  // An object or array item read as a scalar must not shift the items after it.
  std::int32_t channel = 0;
  bool turnOn = false;
  OptionalText name;
  JsonJSValueReader reader(nlohmann::json::parse(R"([[1,[2]], {"a":[3]}, "x", "extra", 1])"));
  // The first array gives channel 0, the object gives false, and "x" lands in `name`. The items
  // after it are ignored.
  ReadArgs(reader, channel, turnOn, name);
  EXPECT_EQ(channel, 0);
  EXPECT_FALSE(turnOn);
  EXPECT_EQ(name, "x");

  JsonJSValueReader signal(nlohmann::json::parse("[2.9, true]"));
  ReadArgs(signal, channel, turnOn);
  EXPECT_EQ(channel, 2);
  EXPECT_TRUE(turnOn);
}

TEST(JSValueArgs, ReadsAListOfTextsItemByItem) {
  OptionalTextList list;
  OptionalText after;
  // The inner object and the inner array each count as one empty text, so the list has seven
  // items, and "after" shows that reading it stopped at its own end.
  JsonJSValueReader reader(
      nlohmann::json::parse(R"([["a", 1, 2.5, true, null, {"k":1}, ["n"]], "after"])"));
  ReadArgs(reader, list, after);
  ASSERT_TRUE(list.has_value());
  const std::vector<OptionalText> expected{"a", "1", "2.5", "true", "", "", ""};
  EXPECT_EQ(*list, expected);
  EXPECT_EQ(after, "after");
}

TEST(JSValueArgs, AnythingButAnArrayGivesAnEmptyList) {
  // The outer brackets are the argument list, so the argument in the first row is the text "a". It
  // is not made into a list of one.
  for (const char* json : {"[\"a\"]", "[5]", "[{}]", "[true]", "[null]"}) {
    SCOPED_TRACE(json);
    OptionalTextList list;
    JsonJSValueReader reader(nlohmann::json::parse(json));
    ReadArgs(reader, list);
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
  }
}

TEST(JSValueArgs, ReadsWideIntegersAndDoubles) {
  // 4294967298 is 2^32 + 2: a 32-bit target would get 2, this one gets the whole number. The text
  // is read as a number despite the spaces around it.
  std::int64_t wide = 0;
  double real = 0;
  JsonJSValueReader reader(nlohmann::json::parse(R"([4294967298, " 2.5 "])"));
  ReadArgs(reader, wide, real);
  EXPECT_EQ(wide, 4294967298);
  EXPECT_EQ(real, 2.5);
}

// The fixed underlying type lets any 32-bit value be cast to Size, so the 3 used below is well
// defined although no enumerator has it.
enum class Size : std::int32_t { One = 1, Eight = 8 };

// Reads through the 32-bit integer conversion, so a Size follows the same rules as a plain integer
// argument.
void ReadSize(IJSValueReader& reader, Size& value) {
  std::int32_t raw = 0;
  ReadValue(reader, raw);
  value = static_cast<Size>(raw);
}
void WriteSize(IJSValueWriter& writer, const Size& value) {
  WriteValue(writer, static_cast<std::int32_t>(value));
}

TEST(JSValueArgs, OtherTypesGoThroughTheSerializerRegistry) {
  struct Unregistered {};
  Unregistered unregistered;
  JsonJSValueReader empty(nlohmann::json::array({1}));
  // ReadValue takes the item the reader stands on, so the test has to step onto the 1 itself;
  // ReadArgs does this stepping on its own.
  empty.GetNextArrayItem();
  EXPECT_THROW(ReadValue(empty, unregistered), std::logic_error);
  EXPECT_FALSE(JSValueSerializers::HasReader<Unregistered>());

  // Has to come before the first ReadArgs or WriteArgs with a Size, which would otherwise throw
  // like the unregistered type above.
  JSValueSerializers::RegisterReader<Size>(&ReadSize);
  JSValueSerializers::RegisterWriter<Size>(&WriteSize);
  Size size = Size::One;
  JsonJSValueReader reader(nlohmann::json::parse("[3, null]"));
  ReadArgs(reader, size);
  EXPECT_EQ(static_cast<int>(size), 3);  // no range check

  JsonJSValueWriter writer;
  WriteArgs(writer, Size::Eight, std::string("text"), 2.5, true);
  EXPECT_EQ(writer.Value().dump(), R"([8,"text",2.5,true])");
}

}  // namespace
}  // namespace platform::react
