/*
 * Tests the dictionary's bookkeeping, which the stream writer puts into its records: the table
 * size, the version counter and the order of entries. Further tests cover key comparison, the
 * binary form of DateTime and the platform's type names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/Errors.h"
#include "platform/system/ObjectDictionary.h"

namespace platform::system {
namespace {

// Collects the keys in enumeration order, which is the order of the slots and not always that of
// insertion.
std::vector<std::string> Keys(const ObjectDictionary& dictionary) {
  std::vector<std::string> keys;
  for (const auto& entry : dictionary) keys.push_back(entry.key);
  return keys;
}

TEST(ObjectDictionaryTest, TableGrowsThroughThePrimesAndNeverShrinks) {
  ObjectDictionary dictionary;
  EXPECT_EQ(dictionary.HashSize(), 0);
  std::vector<std::int32_t> sizes;
  // The table grows when an entry is added to a full one, so entry 432 is the one that takes it
  // from 431 to 919. Each step is the next listed prime after doubling: 3 gives 6, then 7.
  for (int i = 0; i < 432; ++i) {
    dictionary.Add("key" + std::to_string(i), i);
    if (sizes.empty() || sizes.back() != dictionary.HashSize()) {
      sizes.push_back(dictionary.HashSize());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{3, 7, 17, 37, 89, 197, 431, 919}));

  for (int i = 0; i < 432; ++i) dictionary.Remove("key" + std::to_string(i));
  EXPECT_EQ(dictionary.Count(), 0);
  // Neither removing every entry nor clearing gives the table back, so an emptied dictionary still
  // reports its largest size.
  dictionary.Clear();
  EXPECT_EQ(dictionary.HashSize(), 919);
}

// A capacity of 0 allocates nothing, 4 is rounded up to 7, and a capacity that is already a listed
// prime is taken as it is.
TEST(ObjectDictionaryTest, CapacitySetsTheTableToTheNextPrime) {
  EXPECT_EQ(ObjectDictionary(0).HashSize(), 0);
  EXPECT_EQ(ObjectDictionary(4).HashSize(), 7);
  EXPECT_EQ(ObjectDictionary(37).HashSize(), 37);
  // Past the list: the next prime p with (p - 1) % 101 != 0; 8000009 is skipped.
  EXPECT_EQ(ObjectDictionary(8000000).HashSize(), 8000017);
  EXPECT_THROW(ObjectDictionary(-1), ArgumentOutOfRangeException);
}

// Overwriting counts like adding, while a failed Remove or a Clear on a dictionary that never held
// anything leaves the number alone.
TEST(ObjectDictionaryTest, VersionCountsEveryChange) {
  ObjectDictionary dictionary;
  dictionary.Clear();  // nothing to clear
  EXPECT_EQ(dictionary.Version(), 0);
  dictionary.Add("a", 1);
  dictionary.Set("b", 2);
  dictionary.Set("a", 3);  // overwrite
  EXPECT_EQ(dictionary.Version(), 3);
  EXPECT_FALSE(dictionary.Remove("missing"));
  EXPECT_TRUE(dictionary.Remove("a"));
  EXPECT_EQ(dictionary.Version(), 4);
  dictionary.Clear();
  EXPECT_EQ(dictionary.Version(), 5);
  // Sets the counter without counting as a change itself, so the next Add gives 42.
  dictionary.RestoreVersion(41);
  dictionary.Add("c", 1);
  EXPECT_EQ(dictionary.Version(), 42);
}

// Freed slots form a stack. With a to d in slots 0 to 3, removing b and then d hands out slot 3
// first, then 1, and only then the new slot 4.
TEST(ObjectDictionaryTest, EnumeratesInSlotOrderReusingTheLastFreedSlotFirst) {
  ObjectDictionary dictionary;
  for (const char* key : {"a", "b", "c", "d"}) dictionary.Add(key, Null{});
  dictionary.Remove("b");
  dictionary.Remove("d");
  EXPECT_EQ(Keys(dictionary), (std::vector<std::string>{"a", "c"}));
  dictionary.Add("x", 1);  // takes d's slot
  dictionary.Add("y", 2);  // then b's
  dictionary.Add("z", 3);  // then a new one
  EXPECT_EQ(Keys(dictionary), (std::vector<std::string>{"a", "y", "c", "x", "z"}));
}

TEST(ObjectDictionaryTest, KeysAreComparedExactly) {
  ObjectDictionary dictionary;
  dictionary.Set("UserID", std::string("first"));
  dictionary.Set("UserID", std::string("second"));
  dictionary.Set("userid", std::string("other"));
  dictionary.Set("", true);
  // The second Set of UserID replaced the first value; userid and the empty key are entries of
  // their own.
  EXPECT_EQ(dictionary.Count(), 3);
  EXPECT_EQ(*dictionary.Find("UserID"), Object(std::string("second")));
  EXPECT_EQ(*dictionary.Find("userid"), Object(std::string("other")));
  // A missing key gives a null pointer, so the result must be checked before it is dereferenced
  // where the key is not certain to exist.
  EXPECT_EQ(dictionary.Find("UserID "), nullptr);
  EXPECT_TRUE(dictionary.ContainsKey(""));
  try {
    dictionary.Add("UserID", 1);
    FAIL() << "a repeated key was added";
  } catch (const ArgumentException& error) {
    EXPECT_STREQ(error.what(), "An item with the same key has already been added. Key: UserID");
  }
}

// The top two bits hold the kind and the lower 62 the ticks. Both 10 and 11 in the top bits read
// as Local, and the kind takes part in equality.
TEST(DateTimeTest, BinaryFormCarriesTicksAndKind) {
  const DateTime utc(638000000000000000, DateTimeKind::Utc);
  EXPECT_EQ(utc.ToBinaryRaw(), 0x4000000000000000ull | 638000000000000000ull);
  EXPECT_EQ(DateTime::FromBinaryRaw(utc.ToBinaryRaw()), utc);
  EXPECT_EQ(DateTime::FromBinaryRaw(0x8000000000000005ull), DateTime(5, DateTimeKind::Local));
  EXPECT_EQ(DateTime::FromBinaryRaw(0xC000000000000005ull), DateTime(5, DateTimeKind::Local));
  EXPECT_NE(DateTime(5, DateTimeKind::Utc), DateTime(5, DateTimeKind::Local));
  // Ticks out of range are refused on both ways in, though with different exceptions.
  EXPECT_THROW(DateTime::FromBinaryRaw(DateTime::kMaxTicks + 1), ArgumentException);
  EXPECT_THROW(DateTime(-1), ArgumentOutOfRangeException);
}

// An empty Object has no type and gives an empty name. The numbers are built with explicit widths,
// since the stored C++ type decides the name.
TEST(ObjectTest, TypeNamesAreThePlatformsOwn) {
  EXPECT_EQ(TypeNameOf(Object{}), "");
  EXPECT_EQ(TypeNameOf(Object(std::string("x"))), "System.String");
  EXPECT_EQ(TypeNameOf(Object(u'x')), "System.Char");
  EXPECT_EQ(TypeNameOf(Object(std::uint8_t{1})), "System.Byte");
  EXPECT_EQ(TypeNameOf(Object(std::int64_t{1})), "System.Int64");
  EXPECT_EQ(TypeNameOf(Object(Decimal::Parse("1.5"))), "System.Decimal");
  EXPECT_EQ(TypeNameOf(Object(TimeSpan(1))), "System.TimeSpan");
}

}  // namespace
}  // namespace platform::system
