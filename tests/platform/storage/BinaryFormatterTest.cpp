#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/BinaryFormatter.h"
#include "platform/storage/Boxing.h"
#include "platform/storage/NrbfParser.h"
#include "platform/storage/NrbfTypes.h"
#include "platform/system/Errors.h"
#include "tests/platform/storage/NrbfBytes.h"
#include "tests/platform/storage/TemporaryHome.h"

namespace platform::storage {
namespace {

using melvatro::testing::Fixture;
using melvatro::testing::NrbfBytes;
using system::Decimal;
using system::Object;
using system::ObjectDictionary;

using Entries = std::vector<std::pair<std::string, Object>>;

// Copies the entries in iteration order, so comparing two results checks the order as well as the
// content.
Entries EntriesOf(const ObjectDictionary& dictionary) {
  Entries entries;
  for (const auto& entry : dictionary) entries.emplace_back(entry.key, entry.value);
  return entries;
}

RootObject Read(const std::string& bytes) {
  std::istringstream in(bytes);
  return BinaryFormatter().Deserialize(in);
}

std::string Write(const RootObject& graph) {
  std::ostringstream out;
  BinaryFormatter().Serialize(out, graph);
  return out.str();
}

// Unbox throws InvalidCastException when the root is anything but a string-to-object dictionary.
std::shared_ptr<ObjectDictionary> ReadDictionary(const std::string& bytes) {
  return Boxing<std::shared_ptr<ObjectDictionary>>::Unbox(Read(bytes));
}

// The message the reader fails with, or "" when it reads the stream.
std::string ReadFailure(const std::string& bytes) {
  try {
    Read(bytes);
    return "";
  } catch (const system::Exception& error) {
    // Only system exceptions become a message. Anything else, such as a failed allocation, passes
    // through and fails the test.
    return error.what();
  }
}

// A string-to-object dictionary stream with its pair array's elements given as bytes, for
// streams that the writer would not make.
std::string DictionaryStream(const std::string& elements, std::int32_t count,
                             std::int32_t hashSize = 3, std::int32_t version = 1,
                             const std::string& comparer = {}) {
  // The dictionary is object 1 and refers ahead to object 2, its comparer, and object 3, its pair
  // array, so both must follow under these ids. After the four member type codes comes one detail
  // for each member: 8 for an Int32, a class name for an object. The member values come last, in
  // the order of the names.
  NrbfBytes bytes;
  bytes.Header()
      .SystemClass(1, nrbf::kDictionaryClass, {"Version", "Comparer", "HashSize", "KeyValuePairs"},
                   {0, 3, 0, 3})
      .Byte(8)
      .String(nrbf::kComparerClass)
      .Byte(8)
      .String(nrbf::kPairArrayClass)
      .Int(version)
      .Reference(2)
      .Int(hashSize)
      .Reference(3);
  // Bytes passed in by the caller must define object 2 themselves, since the reference to it is
  // already written. The default is a comparer record without members.
  if (comparer.empty()) {
    bytes.Byte(4).Int(2).String(nrbf::kComparerClass).Int(0);
  } else {
    bytes.Raw(comparer);
  }
  // The array's length is written as given and not checked against the elements. They must hold
  // that many pairs, because the end record follows them at once.
  return bytes.Byte(7)
      .Int(3)
      .Byte(0)
      .Int(1)
      .Int(count)
      .Byte(3)
      .String(nrbf::kPairClass)
      .Raw(elements)
      .End();
}

// Starts the class record of the first pair; the caller appends the key and then the value. Later
// pairs need not repeat the member list: they name this record's id, -4, as their class.
NrbfBytes FirstPair(std::int32_t id = -4) {
  return NrbfBytes().SystemClass(id, nrbf::kPairClass, {"key", "value"}, {1, 2});
}

TEST(BinaryFormatterTest, DictionaryRoundTripKeepsEveryValueKindAndTheOrder) {
  auto dictionary = std::make_shared<ObjectDictionary>();
  // The integers stand at a limit of their range, so a wrong width or sign would change them. The
  // lowest Int32 and Int64 are written as a subtraction because the positive literal would not fit
  // the type. Empty and non-ASCII strings, a null and an empty key are covered as well.
  const Entries entries = {
      {"null", system::Null{}},
      {"text", std::string("Grüße, 한국어")},
      {"", std::string()},
      {"bool", true},
      {"char", u'\ud55c'},
      {"sbyte", std::int8_t{-128}},
      {"byte", std::uint8_t{255}},
      {"int16", std::int16_t{-32768}},
      {"uint16", std::uint16_t{65535}},
      {"int32", std::int32_t{-2147483647 - 1}},
      {"uint32", std::uint32_t{4294967295u}},
      {"int64", std::int64_t{-9223372036854775807 - 1}},
      {"uint64", std::uint64_t{18446744073709551615u}},
      {"float", -0.25f},
      {"double", 6.02214076e23},
      {"decimal", Decimal::Parse("12.30")},
      {"decimal max", Decimal::Parse("-79228162514264337593543950335")},
      {"DateTime", system::DateTime(system::DateTime::kMaxTicks, system::DateTimeKind::Utc)},
      {"TimeSpan", system::TimeSpan(-1)},
  };
  // Goes in before all other entries and is removed after them, which leaves the free slot at the
  // front.
  dictionary->Set("removed", 0);
  for (const auto& [key, value] : entries) dictionary->Set(key, value);
  dictionary->Remove("removed");
  dictionary->Set("reused", 1);  // takes the removed entry's slot, first in order

  const auto loaded = ReadDictionary(Write(dictionary));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(EntriesOf(*loaded), EntriesOf(*dictionary));
  EXPECT_EQ(EntriesOf(*loaded).front().first, "reused");
  // 12.30 is 1230 with a scale of 2. A reader that dropped the trailing zero would return 12.3, so
  // scale and text are checked on their own.
  EXPECT_EQ(std::get<Decimal>(*loaded->Find("decimal")).Scale(), 2);
  EXPECT_EQ(std::get<Decimal>(*loaded->Find("decimal")).ToString(), "12.30");
  // Version and HashSize are members of the stream, so they have to come back as they were and not
  // be worked out anew from the entries.
  EXPECT_EQ(loaded->Version(), dictionary->Version());
  EXPECT_EQ(loaded->HashSize(), dictionary->HashSize());
}

TEST(BinaryFormatterTest, SingleValuesComeBackAsTheExactStoredType) {
  EXPECT_EQ(Boxing<std::int32_t>::Unbox(Read(Write(std::int32_t{7}))), 7);
  EXPECT_EQ(Boxing<char16_t>::Unbox(Read(Write(Object(u'x')))), u'x');
  EXPECT_EQ(Boxing<double>::Unbox(Read(Write(0.1))), 0.1);
  // A string is unboxed as an optional string.
  EXPECT_EQ(Boxing<std::optional<std::string>>::Unbox(Read(Write(Object(std::string("s"))))), "s");
  const auto date = system::DateTime(123456789, system::DateTimeKind::Local);
  EXPECT_EQ(Boxing<system::DateTime>::Unbox(Read(Write(date))), date);
  const auto number = Boxing<Decimal>::Unbox(Read(Write(Decimal::Parse("-0.0500"))));
  // The sign and all four decimal places survive, trailing zeros included.
  EXPECT_EQ(number.ToString(), "-0.0500");

  try {
    // Unboxing does not convert: the 7 would fit an Int64, but only the stored type is accepted.
    Boxing<std::int64_t>::Unbox(Read(Write(std::int32_t{7})));
    FAIL() << "an Int32 came back as an Int64";
  } catch (const system::InvalidCastException& error) {
    EXPECT_STREQ(error.what(),
                 "Unable to cast object of type 'System.Int32' to type 'System.Int64'.");
  }
  try {
    Boxing<std::shared_ptr<ObjectDictionary>>::Unbox(Read(Write(Object(std::string("s")))));
    FAIL() << "a string came back as a dictionary";
  } catch (const system::InvalidCastException& error) {
    EXPECT_STREQ(error.what(),
                 "Unable to cast object of type 'System.String' to type "
                 "'System.Collections.Generic.Dictionary`2[System.String,System.Object]'.");
  }
}

TEST(BinaryFormatterTest, ReadsDotNetStreamsAndRefusesForeignRoots) {
  MELVATRO_REQUIRE_FIXTURES();
  const std::vector<std::pair<const char*, const char*>> fixtures = {
      {"corefx-dict-int-int-empty.bin",
       "System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]"},
      {"corefx-dict-int-int-cap4-empty.bin",
       "System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]"},
      {"corefx-dict-int-string.bin",
       "System.Collections.Generic.Dictionary`2[System.Int32,System.String]"},
      {"corefx-dict-string-string.bin",
       "System.Collections.Generic.Dictionary`2[System.String,System.String]"},
      {"corefx-dictionaryentry-key-5.bin", "System.Collections.DictionaryEntry"},
      {"corefx-hashtable-empty.bin", "System.Collections.Hashtable"},
      {"corefx-hashtable-int-point.bin", "System.Collections.Hashtable"},
      {"d365-exception-data-dict-string-object.bin",
       "Microsoft.Dynamics.Nav.Types.CommandLineArgumentsException"},
  };
  for (const auto& [file, typeName] : fixtures) {
    SCOPED_TRACE(file);
    const RootObject root = Read(Fixture(file));
    ASSERT_TRUE(std::holds_alternative<ForeignObject>(root));
    EXPECT_EQ(std::get<ForeignObject>(root).typeName, typeName);
    EXPECT_THROW(Boxing<std::shared_ptr<ObjectDictionary>>::Unbox(RootObject(root)),
                 system::InvalidCastException);
  }
}

TEST(BinaryFormatterTest, ADotNetNestedStringObjectDictionaryParses) {
  MELVATRO_REQUIRE_FIXTURES();
  std::istringstream in(Fixture("d365-exception-data-dict-string-object.bin"));
  const nrbf::NrbfDocument document = nrbf::NrbfParser(in).Parse();
  const auto& record = std::get<nrbf::ClassRecord>(document.objects.at(5));
  const auto& metadata = document.classes[record.metadata];
  EXPECT_EQ(metadata.name, nrbf::kDictionaryClass);
  EXPECT_EQ(metadata.memberNames,
            (std::vector<std::string>{"Version", "Comparer", "HashSize", "KeyValuePairs"}));
  EXPECT_EQ(std::get<Object>(record.members[0]), Object(std::int32_t{1}));
  EXPECT_EQ(std::get<Object>(record.members[2]), Object(std::int32_t{3}));
  const auto& pairs = std::get<nrbf::ArrayRecord>(document.objects.at(7));
  EXPECT_EQ(pairs.elements.size(), 1u);
}

TEST(BinaryFormatterTest, AcceptsWhatOtherWritersMayWrite) {
  // Takes id 2, the one DictionaryStream has already referred to as the comparer.
  const std::string ignoreCase =
      NrbfBytes().SystemClass(2, "System.OrdinalComparer", {"_ignoreCase"}, {0}).Bytes({1, 1});
  // The second pair is a short record with its own id, -7, that borrows the member list of record
  // -4. Its value is a typed primitive, an Int32 of 2, where the first pair's value is a string
  // record.
  const std::string pairs = FirstPair()
                                .StringRecord(5, "a")
                                .StringRecord(6, "x")
                                .Byte(1)
                                .Int(-7)
                                .Int(-4)
                                .StringRecord(8, "A")
                                .Bytes({8, 8})
                                .Int(2);
  // A comparer of its own is dropped: "a" and "A" stay two keys.
  auto loaded = ReadDictionary(DictionaryStream(pairs, 2, 3, 2, ignoreCase));
  EXPECT_EQ(EntriesOf(*loaded), (Entries{{"a", std::string("x")}, {"A", std::int32_t{2}}}));
  EXPECT_EQ(loaded->Version(), 2);

  // Key and value are told apart by name; keys and values may refer to earlier strings.
  const std::string swapped = NrbfBytes()
                                  .SystemClass(-4, nrbf::kPairClass, {"value", "key"}, {2, 1})
                                  .StringRecord(5, "v")
                                  .StringRecord(6, "k")
                                  .Byte(1)
                                  .Int(-7)
                                  .Int(-4)
                                  .Reference(5)
                                  .StringRecord(8, "k2");
  // Here the value comes before the key. String 5, "v", is the first pair's value, and the second
  // pair refers back to it, so both keys end up with "v".
  loaded = ReadDictionary(DictionaryStream(swapped, 2));
  EXPECT_EQ(EntriesOf(*loaded), (Entries{{"k", std::string("v")}, {"k2", std::string("v")}}));

  // HashSize 0 means empty, whatever the pairs say.
  loaded = ReadDictionary(DictionaryStream(FirstPair().StringRecord(5, "a").Byte(10), 1, 0));
  // The stream does hold a pair with the key "a", yet nothing is loaded.
  EXPECT_EQ(loaded->Count(), 0);
  EXPECT_EQ(loaded->HashSize(), 0);

  // The library of .NET Core, named outright, counts as mscorlib.
  const std::string core =
      "System.Private.CoreLib, Version=6.0.0.0, Culture=neutral, "
      "PublicKeyToken=7cec85d7bea7798e";
  // Each type argument carries the library's full name, so the class name has to be recognised
  // with these names inside it.
  const std::string coreName = "System.Collections.Generic.Dictionary`2[[System.String, " + core +
                               "],[System.Object, " + core + "]]";
  // The library gets id 9 in a record of its own, which must come before the class record that
  // names it. The dictionary lists only three members: with a HashSize of 0 it may leave
  // KeyValuePairs out, whereas the same gap with a HashSize of 3 is refused in the next test. Its
  // comparer is null.
  const std::string coreStream = NrbfBytes()
                                     .Header()
                                     .Byte(12)
                                     .Int(9)
                                     .String(core)
                                     .Byte(5)
                                     .Int(1)
                                     .String(coreName)
                                     .Int(3)
                                     .String("Version")
                                     .String("Comparer")
                                     .String("HashSize")
                                     .Bytes({0, 2, 0, 8, 8})
                                     .Int(9)
                                     .Int(0)
                                     .Byte(10)
                                     .Int(0)
                                     .End();
  loaded = ReadDictionary(coreStream);
  EXPECT_EQ(loaded->Count(), 0);

  // Bytes after MessageEnd are not read.
  const std::string stream = Write(std::make_shared<ObjectDictionary>());
  std::istringstream in(stream + "left over from a longer save");
  BinaryFormatter().Deserialize(in);
  // The position is exactly the length of the written stream, so the reader stops at the end
  // record and takes nothing beyond it.
  EXPECT_EQ(static_cast<std::size_t>(in.tellg()), stream.size());
}

TEST(BinaryFormatterTest, RefusesDictionariesDotNetRefuses) {
  const NrbfBytes pair = FirstPair().StringRecord(5, "a").Byte(10);
  const std::string noPairs =
      NrbfBytes()
          .Header()
          .SystemClass(1, nrbf::kDictionaryClass, {"Version", "Comparer", "HashSize"}, {0, 3, 0})
          .Byte(8)
          .String(nrbf::kComparerClass)
          .Byte(8)
          .Int(1)
          .Reference(2)
          .Int(3)
          .Byte(4)
          .Int(2)
          .String(nrbf::kComparerClass)
          .Int(0)
          .End();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {DictionaryStream(pair, 1, -1), "The dictionary's HashSize is negative."},
      {noPairs, "Member 'KeyValuePairs' was not found."},
      {DictionaryStream(FirstPair().Byte(10).Byte(10), 1), "One of the serialized keys is null."},
      {DictionaryStream(FirstPair()
                            .StringRecord(5, "a")
                            .Byte(10)
                            .Byte(1)
                            .Int(-6)
                            .Int(-4)
                            .StringRecord(7, "a")
                            .Byte(10),
                        2),
       "An item with the same key has already been added. Key: a"},
      {DictionaryStream(FirstPair().StringRecord(5, "a").Reference(1), 1),
       "The stream holds a value of type "
       "'System.Collections.Generic.Dictionary`2[System.String,System.Object]', which the "
       "settings cannot hold."},
      {DictionaryStream(FirstPair().StringRecord(5, "a").Reference(-4), 1),
       "The stream holds a value of type "
       "'System.Collections.Generic.KeyValuePair`2[System.String,System.Object]', which the "
       "settings cannot hold."},
  };
  for (const auto& [stream, message] : cases) EXPECT_EQ(ReadFailure(stream), message);
}

TEST(BinaryFormatterTest, ACutStreamIsTheEndOfStreamFailure) {
  // The values are of different shapes, a string, a decimal and a non-ASCII char, so that cuts
  // fall inside each kind of encoding.
  auto dictionary = std::make_shared<ObjectDictionary>();
  dictionary->Set("key", std::string("value"));
  dictionary->Set("number", Decimal::Parse("1.5"));
  dictionary->Set("char", u'\u00e9');
  const std::string stream = Write(dictionary);
  EXPECT_EQ(ReadFailure(""), "Attempting to deserialize an empty stream.");
  // Tries each proper prefix, from the first byte alone up to the stream without its last byte. An
  // empty stream has a message of its own and is checked above.
  for (std::size_t length = 1; length < stream.size(); ++length) {
    ASSERT_EQ(ReadFailure(stream.substr(0, length)),
              "End of Stream encountered before parsing was completed.")
        << "cut at " << length;
  }
  EXPECT_EQ(ReadFailure(stream), "");
}

TEST(BinaryFormatterTest, HostileInputFailsCleanlyAndQuickly) {
  const std::string header = NrbfBytes().Header();
  NrbfBytes deep = NrbfBytes().Header();
  // Each array has one element, which is the next array. The stream stops after the hundredth, so
  // the depth limit has to trip before the reader runs out of bytes.
  for (int i = 0; i < 100; ++i) deep.Byte(16).Int(i + 1).Int(1);
  // String lengths come in groups of seven bits, lowest first. FF FF FF FF 07 makes 2147483647,
  // far more than the three bytes that follow; with 0F as the last byte the 32 bits are all ones,
  // which is -1; five bytes that each announce another are too many. Counts of members and
  // elements get the same huge value with little behind them. 65536 by 65536 elements make
  // 4294967296, too many for an Int32 although each dimension fits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {NrbfBytes().Raw(header).Byte(6).Int(1).Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07}).Raw("abc"),
       "End of Stream encountered before parsing was completed."},
      {NrbfBytes().Raw(header).Byte(6).Int(1).Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       "BinaryReader encountered an invalid string length."},
      {NrbfBytes().Raw(header).Byte(6).Int(1).Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "Too many bytes in what should have been a 7 bit encoded Int32."},
      {NrbfBytes().Raw(header).Byte(4).Int(1).String("X").Int(0x7FFFFFFF).String("a"),
       "End of Stream encountered before parsing was completed."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(0x7FFFFFFF).Byte(10).Byte(10),
       "End of Stream encountered before parsing was completed."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(2).Byte(14).Int(3).End(),
       "The stream holds a run of nulls that does not fit where it stands."},
      {NrbfBytes().Raw(header).Byte(7).Int(1).Byte(2).Int(2).Int(65536).Int(65536).Byte(2),
       "The stream holds an array larger than the format allows."},
      {NrbfBytes().Raw(header).Byte(7).Int(1).Byte(0).Int(-1),
       "The stream holds an array of invalid rank (-1)."},
      {deep, "The stream nests its objects too deeply."},
      {NrbfBytes().Raw(header).StringRecord(1, "a").StringRecord(1, "b").End(),
       "The object ID 1 appears more than once in the stream."},
      {NrbfBytes().Raw(header).Byte(1).Int(1).Int(5).End(),
       "The object 1 refers to the class record 5, which is not in the stream before it."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(1).Reference(9).End(),
       "The object with ID 9 is referred to but is not in the stream."},
      {NrbfBytes().Header(2).StringRecord(1, "a").End(), "No top object."},
      {NrbfBytes().Raw(header).Byte(5).Int(1).String("X").Int(0).Int(3).End(),
       "The library with ID 3 is not in the stream."},
      {NrbfBytes().Raw(header).Byte(2).Int(1).String("X").Int(0).End(),
       "The stream holds a class record without member types, which the reader does not "
       "accept."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(1).Bytes({8, 17}).End(),
       "The stream holds an invalid primitive type (17)."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(1).Bytes({8, 3, 0xF0, 0x9F, 0x98, 0x80}).End(),
       "The stream holds a char that is not one UTF-16 code unit."},
      {NrbfBytes().Raw(header).StringRecord(1, "\xC0\xAF").End(),
       "The stream holds a string that is not valid UTF-8."},
      {NrbfBytes().Raw(header).Byte(16).Int(1).Int(1).Bytes({8, 5}).String("1e5").End(),
       "The stream holds a decimal that is not a number: '1e5'."},
      {NrbfBytes().Byte(0).Int(1).Int(-1).Int(2).Int(0).End(),
       "The input stream is not a valid binary format: version 2.0 is not 1.0."},
      {NrbfBytes().Raw("<?xml version=\"1.0\"?>"),
       "Binary stream '60' does not contain a valid BinaryHeader. Possible causes are invalid "
       "stream or object version change between serialization and deserialization."},
  };
  // Further cases turn on small details. A run of three nulls does not fit an array of two. F0 9F
  // 98 80 is one character that needs two UTF-16 units, so it is no char, and C0 AF is an overlong
  // form that UTF-8 forbids. The '60' in the last message is the code of '<', the first byte of
  // the XML text.
  for (const auto& [stream, message] : cases) {
    SCOPED_TRACE(message);
    // Since ReadFailure lets other exceptions through, a huge count has to end as a message about
    // the stream and not as a failed allocation.
    EXPECT_EQ(ReadFailure(stream), message);
  }

  // Two thousand million nulls in one record are kept as one run, not one by one.
  const auto start = std::chrono::steady_clock::now();
  // The run is exactly as long as the array, so unlike the run of three in an array of two it is
  // accepted.
  const RootObject nulls =
      Read(NrbfBytes().Raw(header).Byte(16).Int(1).Int(0x7FFFFFFF).Byte(14).Int(0x7FFFFFFF).End());
  EXPECT_EQ(std::get<ForeignObject>(nulls).typeName, "System.Object[]");
  // A steady clock is not moved by changes to the system time, so the limit of one second measures
  // the read alone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The next two streams are made mostly of one long class name that many records share. A
// reader that handles the name again for each record needs many minutes for them, and the test
// runs into its time-out; one that handles each class once reads them in a moment.

TEST(BinaryFormatterTest, ObjectsOfAClassWithALongMemberTypeReadInLinearTime) {
  // The class's one member is typed by a 32 MiB class name.
  constexpr int kObjects = 130000;
  NrbfBytes objects;
  objects.Header().SystemClass(1, "Padded", {"member"}, {3}).String(std::string(32 << 20, 'x'));
  objects.Byte(10);
  for (int id = 2; id <= kObjects; ++id) objects.Byte(1).Int(id).Int(1).Byte(10);
  EXPECT_EQ(std::get<ForeignObject>(Read(objects.End())).typeName, "Padded");
}

TEST(BinaryFormatterTest, PairsAndValuesOfClassesWithLongNamesReadInLinearTime) {
  // The classes of the pairs and of the boxed values have 4 MiB of blanks in their names,
  // where a type name may hold them: before its assembly.
  constexpr int kPairs = 37000;
  const std::string core(nrbf::kCoreLibrary);
  const std::string blanks(4 << 20, ' ');
  const std::string pairClass = "System.Collections.Generic.KeyValuePair`2[[System.String" +
                                blanks + ", " + core + "],[System.Object, " + core + "]]";
  NrbfBytes pairs;
  for (int i = 0; i < kPairs; ++i) {
    const int pairId = -4 - 3 * i;
    const int valueId = 6 + 3 * i;
    if (i == 0) {
      pairs.SystemClass(pairId, pairClass, {"key", "value"}, {1, 2});
    } else {
      pairs.Byte(1).Int(pairId).Int(-4);
    }
    pairs.StringRecord(5 + 3 * i, "k" + std::to_string(i));
    if (i == 0) {
      pairs.SystemClass(valueId, "System.Int32" + blanks + ", " + core, {"m_value"}, {0}).Byte(8);
    } else {
      pairs.Byte(1).Int(valueId).Int(6);
    }
    pairs.Int(i);
  }
  const auto dictionary = ReadDictionary(DictionaryStream(pairs, kPairs));
  ASSERT_EQ(dictionary->Count(), kPairs);
  EXPECT_EQ(*dictionary->Find("k36999"), Object(std::int32_t{36999}));
}

}  // namespace
}  // namespace platform::storage
