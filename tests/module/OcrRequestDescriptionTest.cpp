/*
 * Pins the exact JSON text that describes a picked file in an OCR request, and the two values
 * derived for it, the format from the file name and the seconds from a time point, with fixed
 * inputs in place of a real file or clock.
 */
#include <gtest/gtest.h>

#include "module/OcrRequestDescription.h"

namespace MelvatroKiosk {
namespace {

using namespace std::chrono_literals;

TEST(OcrRequestDescriptionTest, IsCompactJsonInItsFixedOrder) {
  EXPECT_EQ(OcrRequestDescription("scan.tar.gz", 1700000000),
            R"({"version":"V1","requestId":"1234","timestamp":1700000000,"templateIds":"36044",)"
            R"("images":[{"format":"gz","name":"scan.tar.gz"}]})");
  // Only the name comes from outside; JSON escaping keeps it a string.
  EXPECT_EQ(OcrRequestDescription("a\"b\\c\n\x01/영.png", 0),
            R"({"version":"V1","requestId":"1234","timestamp":0,"templateIds":"36044",)"
            R"("images":[{"format":"png","name":"a\"b\\c\n\u0001/영.png"}]})");
  // The byte FF can't occur in UTF-8. It becomes U+FFFD, the bytes EF BF BD, instead of making the
  // serializer fail.
  EXPECT_EQ(OcrRequestDescription("bad\xFF.png", 1),
            R"({"version":"V1","requestId":"1234","timestamp":1,"templateIds":"36044",)"
            "\"images\":[{\"format\":\"png\",\"name\":\"bad\xEF\xBF\xBD.png\"}]}");
}

TEST(OcrRequestDescriptionTest, TheFormatIsWhatFollowsTheLastDot) {
  // Without a dot the whole name is the format; with a dot at the end the format is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"receipt.JPG", "JPG"}, {"scan.tar.gz", "gz"}, {"README", "README"},
      {"ends.", ""},          {".hidden", "hidden"}, {"", ""},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(FileFormat(name), format) << name;
}

TEST(OcrRequestDescriptionTest, TheTimestampDropsTheFractionOfASecond) {
  const std::chrono::system_clock::time_point epoch{};
  EXPECT_EQ(UnixSecondsText(epoch), "0");
  // Cut off, not rounded: 1.9 seconds give 1, not 2.
  EXPECT_EQ(UnixSecondsText(epoch + 1900ms), "1");
  EXPECT_EQ(UnixSecondsText(epoch + 1700000000s + 999ms), "1700000000");
}

}  // namespace
}  // namespace MelvatroKiosk
