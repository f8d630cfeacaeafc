#include <gtest/gtest.h>

#include "platform/system/Errors.h"

namespace platform::system {
namespace {

TEST(ErrorsTest, MessagesAndCodesFollowDotNet) {
  EXPECT_STREQ(ArgumentNullException("path").what(), "Value cannot be null. (Parameter 'path')");
  EXPECT_EQ(ArgumentNullException("path").HResult(), -2147467261);
  EXPECT_STREQ(NullReferenceException().what(),
               "Object reference not set to an instance of an object.");
  EXPECT_EQ(ArgumentException("bad").HResult(), -2147024809);
  EXPECT_EQ(ArgumentOutOfRangeException("BaudRate", "Positive number required.").HResult(),
            -2146233086);
  EXPECT_EQ(EntryPointNotFoundException("x").HResult(), -2146233053);
  EXPECT_EQ(Exception("plain").HResult(), 0);
}

}  // namespace
}  // namespace platform::system
