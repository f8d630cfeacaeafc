/*
 * Exercises the parser for class names as they appear in the streams: generic arguments in
 * brackets, each optionally with its assembly, and array suffixes. Parse gives an empty optional
 * for text it refuses, so the tests check has_value before looking into the result.
 */
#include <gtest/gtest.h>

#include "platform/storage/NrbfTypes.h"
#include "platform/storage/TypeName.h"

namespace platform::storage::nrbf {
namespace {

// ToString leaves the assemblies out but keeps the nesting and the array suffix, so it suits
// display and comparison, not writing a name back.
TEST(TypeNameTest, ParsesGenericArgumentsWithTheirAssemblies) {
  const auto type = TypeName::Parse(kDictionaryClass);
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(type->name, "System.Collections.Generic.Dictionary`2");
  ASSERT_EQ(type->arguments.size(), 2u);
  EXPECT_EQ(type->arguments[0].name, "System.String");
  EXPECT_EQ(type->arguments[0].assembly, "mscorlib");
  EXPECT_TRUE(type->arguments[1].IsCoreType("System.Object"));
  EXPECT_EQ(type->ToString(),
            "System.Collections.Generic.Dictionary`2[System.String,System.Object]");
  EXPECT_EQ(TypeName::Parse(kPairArrayClass)->ToString(),
            "System.Collections.Generic.KeyValuePair`2[System.String,System.Object][]");
}

// A core type is recognised whatever the version, with the library name in any case, or with no
// assembly at all. An assembly that is some other library rules it out.
TEST(TypeNameTest, MatchesBySimpleNameAlone) {
  for (const char* text :
       {"List`1[[System.Int32, System.Private.CoreLib, Version=6.0.0.0, Culture=neutral]]",
        "List`1[[System.Int32, MSCORLIB]]", "List`1[System.Int32]",
        "List`1[[List`1[[System.Int32, mscorlib, Version=2.0.0.0]], mscorlib]]"}) {
    SCOPED_TRACE(text);
    const auto type = TypeName::Parse(text);
    ASSERT_TRUE(type.has_value());
    const TypeName* argument = &type->arguments.at(0);
    // The last text nests one list in another, so the Int32 sits one level further down.
    if (!argument->arguments.empty()) argument = &argument->arguments.at(0);
    EXPECT_TRUE(argument->IsCoreType("System.Int32"));
  }
  EXPECT_FALSE(TypeName::Parse("List`1[[System.Int32, Other.Library]]")
                   ->arguments[0]
                   .IsCoreType("System.Int32"));
}

TEST(TypeNameTest, RefusesMalformedAndTooDeeplyNestedNames) {
  std::string deep = "T";
  // Wraps the name 40 times. Each level is well formed, so only the limit on depth can make Parse
  // refuse it.
  for (int i = 0; i < 40; ++i) deep = "G`1[[" + deep + ", mscorlib]]";
  for (const std::string& text :
       {std::string(""), std::string("A[[B"), std::string("A[[B, c]"), std::string("A]"), deep}) {
    EXPECT_FALSE(TypeName::Parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace platform::storage::nrbf
