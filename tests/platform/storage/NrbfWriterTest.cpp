#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/BinaryFormatter.h"
#include "platform/storage/NrbfGraphWriter.h"
#include "platform/system/Errors.h"
#include "tests/platform/storage/NrbfBytes.h"
#include "tests/platform/storage/TemporaryHome.h"

namespace platform::storage {
namespace {

using melvatro::testing::Fixture;
using melvatro::testing::NrbfBytes;
using system::Object;
using system::ObjectDictionary;

// The class names exactly as .NET's BinaryFormatter writes them.
constexpr const char* kDictionary =
    "System.Collections.Generic.Dictionary`2[[System.String, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089],[System.Object, mscorlib, "
    "Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
// Names the key type only, so a dictionary with other values but string keys carries the same
// comparer class.
constexpr const char* kComparer =
    "System.Collections.Generic.GenericEqualityComparer`1[[System.String, mscorlib, "
    "Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr const char* kPair =
    "System.Collections.Generic.KeyValuePair`2[[System.String, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089],[System.Object, mscorlib, "
    "Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
// The dictionary gives this array name as the type of its KeyValuePairs member, while the array
// record itself names only the element class, kPair. Mixing up the two changes the length prefix
// as well as the text.
const std::string kPairArray = std::string(kPair) + "[]";

// Copies the writer's bytes into a std::string, so that they compare directly with what NrbfBytes
// builds and can be searched with find and substr.
std::string Write(const RootObject& graph) {
  const auto bytes = nrbf::WriteGraph(graph);
  return std::string(bytes.begin(), bytes.end());
}

// The label is used only in the failure message. The bytes are usually given as an NrbfBytes
// chain, which converts itself to a string.
struct ExpectedRecord {
  const char* record;
  std::string bytes;
};

// Compares the stream with the expected records one after the other, naming the first record
// that differs.
void ExpectRecords(const std::string& stream, const std::vector<ExpectedRecord>& records) {
  // Stays within the stream, since it moves only past bytes that were found equal. A stream that
  // ends early gives a shorter substr and so fails the comparison, without substr throwing.
  std::size_t offset = 0;
  for (const ExpectedRecord& expected : records) {
    // Stops at the first difference, because every later offset would depend on a record that did
    // not match. The assertion leaves only this helper, not the test that called it, so the
    // callers have nothing after the call that relies on it.
    ASSERT_EQ(stream.substr(offset, expected.bytes.size()), expected.bytes)
        << "record " << expected.record << " at offset " << offset;
    offset += expected.bytes.size();
  }
  // Without this check a stream with surplus bytes after MessageEnd would pass.
  EXPECT_EQ(offset, stream.size()) << "bytes after the expected records";
}

// Holds for a dictionary that has had an entry, whose members include KeyValuePairs. After the
// member types come details for each of the four: a primitive code for Version and HashSize, a
// class name for Comparer and KeyValuePairs. The values follow in member order, with the comparer
// and the pair array as references to ids 2 and 3, whose records come later in the stream.
NrbfBytes DictionaryRecord(std::int32_t version, std::int32_t hashSize) {
  return NrbfBytes()
      .SystemClass(1, kDictionary, {"Version", "Comparer", "HashSize", "KeyValuePairs"},
                   {0, 3, 0, 3})
      .Byte(8)
      .String(kComparer)
      .Byte(8)
      .String(kPairArray)
      .Int(version)
      .Reference(2)
      .Int(hashSize)
      .Reference(3);
}

// The comparer has no members, so the record ends with a member count of zero and nothing follows
// it. Its id is fixed at 2 because the comparer is numbered right after the root dictionary.
const std::string kComparerRecord = NrbfBytes().Byte(4).Int(2).String(kComparer).Int(0);

// Covers the numbering and the reuse of class layouts. Ids run on through pairs and strings, with
// the sign turned negative for pairs: the first pair is -4, its key 5 and the value 'kim' 6, so
// the next pair is -7. Primitives and null take no id, which is why the pair after 'Remember' (8)
// is -9 and not -10. Only the first pair spells out its class; the others point back to -4.
TEST(NrbfWriterTest, SmallDictionaryRecordByRecord) {
  // Four entries without a removal come out in the order they were set. The four changes give
  // version 4, and the fourth entry takes the table from 3 slots to 7, hence DictionaryRecord(4,
  // 7).
  auto dictionary = std::make_shared<ObjectDictionary>();
  dictionary->Set("UserID", std::string("kim"));
  dictionary->Set("Remember", true);
  dictionary->Set("Count", 5);
  dictionary->Set("Missing", system::Null{});

  ExpectRecords(Write(dictionary),
                {{"SerializationHeaderRecord", NrbfBytes().Header()},
                 {"dictionary (SystemClassWithMembersAndTypes, id 1)", DictionaryRecord(4, 7)},
                 {"comparer (id 2, no members)", kComparerRecord},
                 {"pair array (BinaryArray, id 3)",
                  NrbfBytes().Byte(7).Int(3).Byte(0).Int(1).Int(4).Byte(3).String(kPair)},
                 {"first pair (id -4, members key: String, value: Object)",
                  NrbfBytes().SystemClass(-4, kPair, {"key", "value"}, {1, 2})},
                 {"key 'UserID' (id 5)", NrbfBytes().StringRecord(5, "UserID")},
                 {"value 'kim' (id 6)", NrbfBytes().StringRecord(6, "kim")},
                 {"second pair (ClassWithId -7 of -4)", NrbfBytes().Byte(1).Int(-7).Int(-4)},
                 {"key 'Remember' (id 8)", NrbfBytes().StringRecord(8, "Remember")},
                 {"value true (MemberPrimitiveTyped Boolean)", NrbfBytes().Bytes({8, 1, 1})},
                 {"third pair (ClassWithId -9 of -4)", NrbfBytes().Byte(1).Int(-9).Int(-4)},
                 {"key 'Count' (id 10)", NrbfBytes().StringRecord(10, "Count")},
                 {"value 5 (MemberPrimitiveTyped Int32)", NrbfBytes().Bytes({8, 8}).Int(5)},
                 {"fourth pair (ClassWithId -11 of -4)", NrbfBytes().Byte(1).Int(-11).Int(-4)},
                 {"key 'Missing' (id 12)", NrbfBytes().StringRecord(12, "Missing")},
                 {"value null (ObjectNull)", NrbfBytes().Byte(10)},
                 {"MessageEnd", NrbfBytes().End()}});
}

// With a hash size of 0 the KeyValuePairs member is left out altogether, from the member names as
// well as the values, and no record with id 3 follows. DictionaryRecord cannot be used here, as it
// always writes four members.
TEST(NrbfWriterTest, DictionaryThatNeverHeldAnEntryHasNoPairs) {
  ExpectRecords(Write(std::make_shared<ObjectDictionary>()),
                {{"SerializationHeaderRecord", NrbfBytes().Header()},
                 {"dictionary with three members",
                  NrbfBytes()
                      .SystemClass(1, kDictionary, {"Version", "Comparer", "HashSize"}, {0, 3, 0})
                      .Byte(8)
                      .String(kComparer)
                      .Byte(8)
                      .Int(0)
                      .Reference(2)
                      .Int(0)},
                 {"comparer", kComparerRecord},
                 {"MessageEnd", NrbfBytes().End()}});
}

// Being empty is not the same as never having been filled. Set and Remove each count as a change,
// giving version 2, and the table keeps its 3 slots, so the fourth member stays and refers to an
// array of length 0. No pair class is written, since there is no pair to describe.
TEST(NrbfWriterTest, DictionaryWhoseEntriesWereRemovedHasAnEmptyPairArray) {
  auto dictionary = std::make_shared<ObjectDictionary>();
  dictionary->Set("a", 1);
  dictionary->Remove("a");
  ExpectRecords(
      Write(dictionary),
      {{"SerializationHeaderRecord", NrbfBytes().Header()},
       {"dictionary", DictionaryRecord(2, 3)},
       {"comparer", kComparerRecord},
       {"empty pair array", NrbfBytes().Byte(7).Int(3).Byte(0).Int(1).Int(0).Byte(3).String(kPair)},
       {"MessageEnd", NrbfBytes().End()}});
}

TEST(NrbfWriterTest, ClassNamesAndFramingAreBinaryFormattersBytes) {
  MELVATRO_REQUIRE_FIXTURES();
  const std::string written = Write(std::make_shared<ObjectDictionary>());
  const std::string stringObject = Fixture("d365-exception-data-dict-string-object.bin");
  for (const std::string& name :
       {std::string(kDictionary), std::string(kComparer), std::string(kPair), kPairArray}) {
    EXPECT_NE(stringObject.find(NrbfBytes().String(name).str()), std::string::npos) << name;
  }
  const std::string stringString = Fixture("corefx-dict-string-string.bin");
  EXPECT_NE(stringString.find(kComparerRecord), std::string::npos);
  EXPECT_EQ(stringString.substr(0, 17), written.substr(0, 17));
  EXPECT_EQ(stringString.back(), written.back());
}

// Stores each kind under the same key in a dictionary of one entry, where the member is declared
// as Object. Primitives therefore carry their own type code after the byte 8, while strings and
// null have records of their own.
TEST(NrbfWriterTest, EachValueKindAsAnObjectMember) {
  struct Case {
    const char* kind;
    Object value;
    std::string bytes;
  };
  // The explicit C++ types matter, because the type of the stored value selects the code: -2
  // appears as int16, int32 and int64 with codes 7, 8 and 9 and a different width each time. Chars
  // are written as UTF-8 and so vary from one to three bytes, and a decimal is written as its
  // text, keeping the trailing zero of -12.30.
  const std::vector<Case> cases = {
      {"null", system::Null{}, NrbfBytes().Byte(10)},
      {"string", std::string("text"), NrbfBytes().StringRecord(6, "text")},
      {"bool", false, NrbfBytes().Bytes({8, 1, 0})},
      {"byte", std::uint8_t{200}, NrbfBytes().Bytes({8, 2, 200})},
      {"ASCII char", u'A', NrbfBytes().Bytes({8, 3, 0x41})},
      {"two-byte char", u'\u00e9', NrbfBytes().Bytes({8, 3, 0xC3, 0xA9})},
      {"three-byte char", u'\ud55c', NrbfBytes().Bytes({8, 3, 0xED, 0x95, 0x9C})},
      {"decimal", system::Decimal::Parse("-12.30"), NrbfBytes().Bytes({8, 5}).String("-12.30")},
      {"double", 1.5, NrbfBytes().Bytes({8, 6, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"int16", std::int16_t{-2}, NrbfBytes().Bytes({8, 7, 0xFE, 0xFF})},
      {"int32", std::int32_t{-2}, NrbfBytes().Bytes({8, 8}).Int(-2)},
      {"int64", std::int64_t{-2}, NrbfBytes().Bytes({8, 9}).Int(-2, 8)},
      {"sbyte", std::int8_t{-5}, NrbfBytes().Bytes({8, 10, 0xFB})},
      {"float", 0.5f, NrbfBytes().Bytes({8, 11, 0, 0, 0, 0x3F})},
      {"TimeSpan", system::TimeSpan(10), NrbfBytes().Bytes({8, 12}).Int(10, 8)},
      {"DateTime", system::DateTime(5, system::DateTimeKind::Utc),
       NrbfBytes().Bytes({8, 13, 5, 0, 0, 0, 0, 0, 0, 0x40})},
      {"uint16", std::uint16_t{65535}, NrbfBytes().Bytes({8, 14, 0xFF, 0xFF})},
      {"uint32", std::uint32_t{4000000000u}, NrbfBytes().Bytes({8, 15}).Int(4000000000u)},
      {"uint64", std::uint64_t{1} << 63, NrbfBytes().Bytes({8, 16}).Int(INT64_MIN, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto dictionary = std::make_shared<ObjectDictionary>();
    dictionary->Set("v", c.value);
    const std::string stream = Write(dictionary);
    // The dictionary, comparer, array and pair use up the numbers 1 to 4, so the key is 5 and a
    // string value would be 6.
    const std::string key = NrbfBytes().StringRecord(5, "v");
    const std::size_t valueAt = stream.find(key) + key.size();
    // Compares up to the end of the stream, so the value must be followed by the MessageEnd byte
    // and nothing else.
    EXPECT_EQ(stream.substr(valueAt), c.bytes + "\x0B");
  }
}

// A primitive at the root is written as an object of its system class with id 1, its fields as
// members, and not in the typed form used inside a dictionary. A string needs no class and stays a
// plain string record.
TEST(NrbfWriterTest, SingleValuesAsTheirSystemClass) {
  // Here the decimal is written as its four words, not as text. 12.30 is 1230 with scale 2: the
  // scale sits from bit 16 of flags, giving 0x00020000, and 1230 goes into lo, which comes before
  // mid.
  const std::string decimalRecord =
      NrbfBytes()
          .SystemClass(1, "System.Decimal", {"flags", "hi", "lo", "mid"}, {0, 0, 0, 0})
          .Bytes({8, 8, 8, 8})
          .Int(0x00020000)
          .Int(0)
          .Int(1230)
          .Int(0);
  // The same moment is written twice: the bare ticks, then the ticks with the kind in the top two
  // bits, where Local sets the highest one.
  const std::string dateRecord =
      NrbfBytes()
          .SystemClass(1, "System.DateTime", {"ticks", "dateData"}, {0, 0})
          .Bytes({9, 16})
          .Int(7, 8)
          .Int(static_cast<std::int64_t>(0x8000000000000007ull), 8);
  const std::vector<std::pair<Object, std::string>> cases = {
      {std::int32_t{5},
       NrbfBytes().SystemClass(1, "System.Int32", {"m_value"}, {0}).Byte(8).Int(5)},
      {true, NrbfBytes().SystemClass(1, "System.Boolean", {"m_value"}, {0}).Bytes({1, 1})},
      {system::TimeSpan(3),
       NrbfBytes().SystemClass(1, "System.TimeSpan", {"_ticks"}, {0}).Byte(9).Int(3, 8)},
      {system::Decimal::Parse("12.30"), decimalRecord},
      {system::DateTime(7, system::DateTimeKind::Local), dateRecord},
      {std::string("hello"), NrbfBytes().StringRecord(1, "hello")},
  };
  for (const auto& [value, record] : cases) {
    SCOPED_TRACE(system::TypeNameOf(value));
    EXPECT_EQ(Write(value), NrbfBytes().Header().Raw(record).End().str());
  }
}

// A refused graph must leave the output untouched, not cut off halfway through.
TEST(NrbfWriterTest, RefusesWhatItCannotWriteAndWritesNothing) {
  struct Case {
    const char* what;
    RootObject graph;
    const char* message;
  };
  // The writable entry comes first, so a writer that sent out bytes as it went would already have
  // written some before it reached the surrogate.
  auto surrogate = std::make_shared<ObjectDictionary>();
  surrogate->Set("ok", 1);
  surrogate->Set("lone", u'\xd800');
  auto badKey = std::make_shared<ObjectDictionary>();
  badKey->Set("\xff", 1);
  const std::vector<Case> cases = {
      {"null value", Object{}, "Value cannot be null. (Parameter 'graph')"},
      {"null dictionary", std::shared_ptr<ObjectDictionary>(),
       "Value cannot be null. (Parameter 'graph')"},
      {"lone surrogate", surrogate,
       "The value of type 'System.Char' cannot be written: a surrogate code unit has no "
       "encoding on its own."},
      {"key that is not UTF-8", badKey,
       "The value of type 'System.String' cannot be written: it is not valid UTF-8 text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out;
    try {
      BinaryFormatter().Serialize(out, c.graph);
      // Records the failure without leaving the test, so the check on the output and the remaining
      // cases still run.
      ADD_FAILURE() << "written";
    } catch (const system::Exception& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace platform::storage
