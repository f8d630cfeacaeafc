#include <gtest/gtest.h>

#include <cmath>

#include "platform/react/MessageCodec.h"

namespace platform::react {
namespace {

// What the host sends, read back as the host reads what the runtime sends: long texts go as
// frames, in order, named by pointers that survive "/" and "~" in keys; non-finite numbers
// travel beside the JSON; everything else stays in the line.
TEST(MessageCodecTest, WhatIsEncodedReadsBackTheSame) {
  const std::string first(kFrameMinimum, 'a');
  const std::string second = std::string(kFrameMinimum + 7, 'b') + "\xED\x95\x9C";
  nlohmann::ordered_json message = {
      {"type", "event"},
      {"value", {{"a/b~c", first}, {"list", {1, "short", second, NAN, -INFINITY}}}}};
  const auto encoded = EncodeMessage(message);

  ASSERT_TRUE(encoded.frames == (std::vector<std::string>{first, second}));
  ASSERT_EQ(encoded.header.back(), '\n');
  const std::string_view line(encoded.header.data(), encoded.header.size() - 1);
  EXPECT_EQ(line, R"({"type":"event","value":{"a/b~c":null,"list":[1,"short",null,null,null]},)"
                  R"("frames":[["/value/a~1b~0c",4096],["/value/list/2",4106]],)"
                  R"("numbers":[["/value/list/3","NaN"],["/value/list/4","-Infinity"]]})");

  auto header = ReadHeader(line);
  ASSERT_FALSE(header.malformed);
  ASSERT_EQ(header.frames.size(), 2u);
  EXPECT_EQ(header.frames[1].second, second.size());
  ASSERT_TRUE(PlaceFrames(header, encoded.frames));
  const auto& list = header.message["value"]["list"];
  EXPECT_TRUE(header.message["value"]["a/b~c"] == first);
  EXPECT_TRUE(list[2] == second);
  EXPECT_TRUE(std::isnan(list[3].get<double>()));
  EXPECT_EQ(list[4].get<double>(), -INFINITY);
  EXPECT_FALSE(header.message.contains("frames"));
}

TEST(MessageCodecTest, BytesThatAreNotUtf8InAFrameBecomeReplacementCharacters) {
  auto header = ReadHeader(R"({"args":[null],"frames":[["/args/0",5]]})");
  ASSERT_TRUE(PlaceFrames(header, {"a\xC3(\xFF"
                                   "b"}));
  EXPECT_EQ(header.message["args"][0],
            "a\xEF\xBF\xBD(\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace platform::react
