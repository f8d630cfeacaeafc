/*
 * Fixes the rules by which JsonJSValueReader walks a JSON value and JsonJSValueWriter builds one.
 * The reader is a cursor: a step on an unread container enters it, a step on anything else goes to
 * the next sibling, and a step past the last item returns false and puts the cursor back on the
 * container. Reading a value does not move the cursor, but marks a container as done. The writer
 * takes begin, end, name and value calls in document order and throws std::logic_error for one
 * that does not fit.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/react/JsonJSValue.h"

namespace platform::react {
namespace {

TEST(JsonJSValueReader, WalksNestedContainersAndSkipsWhatWasNotEntered) {
  JsonJSValueReader reader(nlohmann::json::parse(R"([1, [2, 3], {"a": "x", "b": [4]}, [5], 6])"));
  ASSERT_EQ(reader.ValueType(), JSValueType::Array);
  ASSERT_TRUE(reader.GetNextArrayItem());
  EXPECT_EQ(reader.GetInt64(), 1);

  ASSERT_TRUE(reader.GetNextArrayItem());  // [2, 3]: entered
  // The cursor stands on [2, 3], not yet read, so this step goes to the 2 inside it.
  ASSERT_TRUE(reader.GetNextArrayItem());
  EXPECT_EQ(reader.GetInt64(), 2);
  ASSERT_TRUE(reader.GetNextArrayItem());
  EXPECT_EQ(reader.GetInt64(), 3);
  EXPECT_FALSE(reader.GetNextArrayItem());  // back on [2, 3]

  // [2, 3] has been walked to its end, so the step moves on to its sibling instead of entering it
  // again.
  ASSERT_TRUE(reader.GetNextArrayItem());  // the object
  std::string name;
  ASSERT_TRUE(reader.GetNextObjectProperty(name));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(reader.GetString(), "x");
  ASSERT_TRUE(reader.GetNextObjectProperty(name));
  EXPECT_EQ(name, "b");
  EXPECT_EQ(reader.ValueType(), JSValueType::Array);  // [4] is not entered
  // The step is asked of the object while the cursor stands on [4], so the array is passed over
  // whole and the object turns out to have no further member.
  EXPECT_FALSE(reader.GetNextObjectProperty(name));

  ASSERT_TRUE(reader.GetNextArrayItem());  // [5], read as a text: not entered afterwards
  // An array read as a text gives an empty one and is done with; without this call the next step
  // would land on the 5.
  EXPECT_EQ(reader.GetString(), "");
  ASSERT_TRUE(reader.GetNextArrayItem());
  EXPECT_EQ(reader.GetInt64(), 6);
  EXPECT_FALSE(reader.GetNextArrayItem());
  // Asking again past the end stays false; the walk does not start over.
  EXPECT_FALSE(reader.GetNextArrayItem());
}

TEST(JsonJSValueReader, ReportsKindsAndReadsOtherKindsAsEmpty) {
  const auto value = nlohmann::json::parse(
      R"([null, true, "s", 5, 2.5, 18446744073709551615, {}, [], -9223372036854775808])");
  JsonJSValueReader reader(value);
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer, and so is reported as
  // a double. The last value is the lowest that still fits.
  const JSValueType kinds[] = {JSValueType::Null,   JSValueType::Boolean, JSValueType::String,
                               JSValueType::Int64,  JSValueType::Double,  JSValueType::Double,
                               JSValueType::Object, JSValueType::Array,   JSValueType::Int64};
  for (const auto kind : kinds) {
    ASSERT_TRUE(reader.GetNextArrayItem());
    EXPECT_EQ(reader.ValueType(), kind);
    // Otherwise the step after [] would enter the empty array and return false, before the last
    // value was reached.
    reader.GetString();  // a container that was read is not entered
  }
  EXPECT_FALSE(reader.GetNextArrayItem());

  JsonJSValueReader scalars(nlohmann::json::parse(R"(["s", 2.9, -1e300])"));
  scalars.GetNextArrayItem();
  // The reader itself converts only between numbers, so a text gives 0 here and 2.9 gives an empty
  // text; the wider rules belong to ReadArgs.
  EXPECT_EQ(scalars.GetInt64(), 0);
  EXPECT_FALSE(scalars.GetBoolean());
  scalars.GetNextArrayItem();
  EXPECT_EQ(scalars.GetInt64(), 2);
  EXPECT_EQ(scalars.GetString(), "");
  scalars.GetNextArrayItem();
  // Far below the 64-bit range, so the result is clamped to the lowest value.
  EXPECT_EQ(scalars.GetInt64(), INT64_MIN);
}

TEST(JsonJSValueReader, EmptyContainersAndScalarsHaveNoItems) {
  JsonJSValueReader emptyArray(nlohmann::json::array());
  EXPECT_FALSE(emptyArray.GetNextArrayItem());
  EXPECT_FALSE(emptyArray.GetNextArrayItem());
  JsonJSValueReader scalar(5);
  EXPECT_FALSE(scalar.GetNextArrayItem());
  std::string name;
  EXPECT_FALSE(scalar.GetNextObjectProperty(name));
  // The two failed steps left the cursor on the value, which can still be read.
  EXPECT_EQ(scalar.GetInt64(), 5);
}

TEST(JsonJSValueWriter, BuildsOneValueWithMembersInWrittenOrder) {
  JsonJSValueWriter writer;
  EXPECT_TRUE(writer.Value().is_null());
  writer.WriteArrayBegin();
  writer.WriteObjectBegin();
  writer.WritePropertyName("code");
  writer.WriteString("EUNSPECIFIED");
  writer.WritePropertyName("message");
  writer.WriteString("m");
  writer.WritePropertyName("userInfo");
  writer.WriteNull();
  writer.WritePropertyName("list");
  writer.WriteArrayBegin();
  writer.WriteInt64(1);
  writer.WriteDouble(2.5);
  writer.WriteBoolean(false);
  writer.WriteArrayEnd();
  writer.WriteObjectEnd();
  writer.WriteArrayEnd();
  // Sorted by name, "list" would come before "message"; the expected text proves that the members
  // keep the order of writing.
  EXPECT_EQ(writer.Value().dump(),
            R"([{"code":"EUNSPECIFIED","message":"m","userInfo":null,"list":[1,2.5,false]}])");
}

TEST(JsonJSValueWriter, RejectsWritesThatBreakTheStructure) {
  {
    JsonJSValueWriter writer;
    writer.WriteString("one");
    // A writer holds a single top-level value, so more than one needs an array around them.
    EXPECT_THROW(writer.WriteString("two"), std::logic_error);
  }
  {
    JsonJSValueWriter writer;
    EXPECT_THROW(writer.WritePropertyName("x"), std::logic_error);
    EXPECT_THROW(writer.WriteArrayEnd(), std::logic_error);
    // The same writer goes on after two refused calls, so a call that throws must leave its state
    // as it was.
    writer.WriteObjectBegin();
    EXPECT_THROW(writer.WriteInt64(1), std::logic_error);  // no name
    // The open container is an object, which an array's end cannot close.
    EXPECT_THROW(writer.WriteArrayEnd(), std::logic_error);
    writer.WritePropertyName("a");
    EXPECT_THROW(writer.WriteObjectEnd(), std::logic_error);  // name without value
  }
}

}  // namespace
}  // namespace platform::react
