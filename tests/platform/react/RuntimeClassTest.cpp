/*
 * Checks that runtime classes are activated by name and that failures turn into the error object
 * JavaScript receives. The activation tests cover known names, an unknown name and a known name
 * with the wrong interface; the error test feeds exception pointers through ReactError and
 * compares the JSON text.
 */
#include <gtest/gtest.h>

#include "platform/react/JsonJSValue.h"
#include "platform/react/ReactError.h"
#include "platform/react/ReactPackage.h"
#include "platform/react/RuntimeClass.h"
#include "platform/system/Errors.h"

namespace platform::react {
namespace {

// Counts modules without running their providers, so a package can be checked without a host.
class RecordingBuilder final : public IReactPackageBuilder {
 public:
  int modules = 0;
  void AddModule(const std::string&, ReactModuleProvider) override { ++modules; }
};

TEST(RuntimeClass, ActivatesTheFiveComponentPackagesByName) {
  for (const char* name :
       {"ReactNativeAsyncStorage.ReactPackageProvider", "SliderWindows.ReactPackageProvider",
        "ReactNativePicker.ReactPackageProvider", "RNScreens.ReactPackageProvider",
        "RNSVG.ReactPackageProvider"}) {
    SCOPED_TRACE(name);
    const auto provider = RuntimeClass::Activate<IReactPackageProvider>(name);
    ASSERT_TRUE(provider);
    RecordingBuilder builder;
    provider->CreatePackage(builder);
    EXPECT_EQ(builder.modules, 0);
    // The first provider is still held here, so a new object can't happen to have the same
    // address.
    EXPECT_NE(provider, RuntimeClass::Activate<IReactPackageProvider>(name));  // a new object
  }
}

TEST(RuntimeClass, AnUnknownNameOrInterfaceFails) {
  try {
    RuntimeClass::Activate<IReactPackageProvider>("RNSVG.Nothing");
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "activated an unknown class";
  } catch (const platform::system::Exception& e) {
    EXPECT_STREQ(e.what(), "Class not registered: RNSVG.Nothing");
    EXPECT_EQ(e.HResult(), -2147221164);
  }
  // The name is known, but the class doesn't offer this interface, which fails with the same
  // exception type.
  EXPECT_THROW(RuntimeClass::Activate<IReactModuleBuilder>("RNSVG.ReactPackageProvider"),
               platform::system::Exception);
}

TEST(ReactError, WritesTheFourPropertiesInOrder) {
  struct Case {
    std::exception_ptr failure;
    const char* json;
  };
  // Covers an exception with its own code and stack, one with an empty message, and a thrown value
  // that is no exception class. The last two give the same default code and message.
  const Case cases[] = {
      {std::make_exception_ptr(platform::system::Exception("m", -2147024809, "at X")),
       R"({"code":"-2147024809","message":"m","userInfo":null,"nativeStackWindows":"at X"})"},
      {std::make_exception_ptr(std::runtime_error("")),
       R"({"code":"EUNSPECIFIED","message":"Error not specified.","userInfo":null,)"
       R"("nativeStackWindows":""})"},
      {std::make_exception_ptr(42),
       R"({"code":"EUNSPECIFIED","message":"Error not specified.","userInfo":null,)"
       R"("nativeStackWindows":""})"},
  };
  for (const auto& c : cases) {
    JsonJSValueWriter writer;
    WriteValue(writer, ReactError::From(c.failure));
    EXPECT_EQ(writer.Value().dump(), c.json);
  }
}

}  // namespace
}  // namespace platform::react
