#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/serial/ReceiveBuffer.h"

namespace platform::serial {
namespace {

TEST(ReceiveBufferTest, KeepsTheLatestBytesAfterTheLastLineEndAndEveryWholeLine) {
  ReceiveBuffer buffer(4, "\n");
  buffer.Append("abcdef");
  EXPECT_EQ(buffer.Size(), 4u);
  buffer.Append("gh");
  buffer.Append("\nline\n");
  buffer.Append("123456789");  // whole lines ahead are not dropped for the cap
  EXPECT_EQ(buffer.Size(), 14u);
  buffer.Append("\n");
  EXPECT_EQ(buffer.TakeTo("\n"), "efgh");
  EXPECT_EQ(buffer.TakeTo("\n"), "line");
  EXPECT_EQ(buffer.TakeTo("\n"), "6789");
  EXPECT_EQ(buffer.TakeTo("\n"), std::nullopt);
  EXPECT_EQ(buffer.Size(), 0u);
}

// Each search resumes where the last one stopped; these are the places where a resumed search
// could step over a delimiter.
TEST(ReceiveBufferTest, FindsADelimiterThatArrivesInPieces) {
  ReceiveBuffer buffer(8, "\n");
  buffer.Append("ab\r");
  EXPECT_EQ(buffer.TakeTo("\r\n"), std::nullopt);
  buffer.Append("\ncd;");
  EXPECT_EQ(buffer.TakeTo("\r\n"), "ab");  // split across two arrivals
  EXPECT_EQ(buffer.TakeTo("\n"), std::nullopt);
  EXPECT_EQ(buffer.TakeTo(";"), "cd");  // another delimiter searches afresh

  buffer.Append("0123456789");  // the cap drops "01"
  EXPECT_EQ(buffer.TakeTo(";"), std::nullopt);
  buffer.Append(";");  // and drops "2": the delimiter lands before where the search stopped
  EXPECT_EQ(buffer.TakeTo(";"), "3456789");

  buffer.Append("l\nabcdefgh");
  EXPECT_EQ(buffer.TakeTo(";"), std::nullopt);
  buffer.Append("ij;");  // drops "abc" behind the whole line
  EXPECT_EQ(buffer.TakeTo(";"), "l\ndefghij");
}

TEST(ReceiveBufferTest, KnowsWhetherAWholeLineIsIn) {
  ReceiveBuffer buffer(64, "\n");
  EXPECT_FALSE(buffer.HasLine());
  buffer.Append("a\nb");
  EXPECT_TRUE(buffer.HasLine());
  EXPECT_EQ(buffer.TakeTo("\n"), "a");
  EXPECT_FALSE(buffer.HasLine());
  buffer.Append("\r");
  buffer.NewLine("\r\n");
  EXPECT_FALSE(buffer.HasLine());
  buffer.Append("\n");
  EXPECT_TRUE(buffer.HasLine());
  EXPECT_EQ(buffer.TakeTo("\r"), "b");  // cuts the line end in two
  EXPECT_FALSE(buffer.HasLine());
  buffer.Append("c\r\n");
  EXPECT_TRUE(buffer.HasLine());
  EXPECT_EQ(buffer.TakeTo("\r\n"), "\nc");
  EXPECT_FALSE(buffer.HasLine());
  buffer.Append("x\r\ny");
  buffer.Clear();
  EXPECT_FALSE(buffer.HasLine());
  EXPECT_EQ(buffer.Size(), 0u);
}

}  // namespace
}  // namespace platform::serial
