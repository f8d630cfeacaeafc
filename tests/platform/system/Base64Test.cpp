#include <gtest/gtest.h>

#include <set>

#include "platform/system/Base64.h"
#include "platform/system/Errors.h"
#include "platform/system/Guid.h"

namespace platform::system {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Test, EncodesAndDecodesTheRfcVectors) {
  // The lengths from 0 to 6 cover each padding case twice. The last row reaches the two symbols of
  // the alphabet that are not letters or digits: its bits split into 62, 63, 62, 63, which is
  // "+/+/".
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(ToBase64String(Bytes(plain)), encoded);
    EXPECT_EQ(FromBase64String(encoded), Bytes(plain)) << encoded;
  }
}

TEST(Base64Test, SkipsWhiteSpaceAndRefusesEverythingElseOutsideTheAlphabet) {
  EXPECT_EQ(FromBase64String(" Zm9v\r\nYmFy\t"), Bytes("foobar"));
  // White space may even separate the padding characters.
  EXPECT_EQ(FromBase64String("Zg =\n="), Bytes("f"));
  // The last text is given with its length, as a plain literal would end at the NUL. With 8
  // characters its length is acceptable, so the NUL itself has to be what is refused.
  for (const std::string& text : std::vector<std::string>{
           "data:image/png;base64,Zm9v", "Zm9", "Zm9vY", "Z===", "====", "Zg==Zg==", "Zg=a",
           "Zm9v-_8", std::string("Zm9v\0AAA", 8)}) {
    EXPECT_THROW(FromBase64String(text), FormatException) << text;
  }
  try {
    FromBase64String("Zm9v!A==");
    FAIL();
  } catch (const FormatException& failure) {
    // Positions in the message count from 1: the '!' has index 4.
    EXPECT_STREQ(failure.what(),
                 "The input is not valid Base64 text: a character outside the Base64 alphabet "
                 "at position 5.");
  }
}

// Long texts take the fast paths; white space and a part-sized output take the careful ones.
// However the text is read, the bytes and their count are the same.
TEST(Base64Test, DecodesLongTextsWholeOrInPartsOfAnySize) {
  std::vector<std::uint8_t> bytes(100'003);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  const std::string text = ToBase64String(bytes);
  std::string wrapped;
  for (std::size_t at = 0; at < text.size(); at += 76) wrapped += text.substr(at, 76) + "\r\n";
  for (const std::string& input : {text, wrapped, " " + text + "\n"}) {
    EXPECT_EQ(Base64DecodedLength(input), bytes.size());
    EXPECT_EQ(FromBase64String(input), bytes);
    for (const std::size_t part : {1u, 2u, 3u, 4u, 5u, 65536u}) {
      Base64Decoder decoder(input);
      std::vector<std::uint8_t> decoded;
      std::vector<std::uint8_t> buffer(part);
      while (const std::size_t count = decoder.Read(buffer)) {
        decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
      }
      EXPECT_EQ(decoded, bytes) << "parts of " << part;
    }
  }
  std::string damaged = text;
  damaged[70'001] = '*';
  try {
    Base64DecodedLength(damaged);
    FAIL();
  } catch (const FormatException& failure) {
    EXPECT_STREQ(failure.what(),
                 "The input is not valid Base64 text: a character outside the Base64 alphabet "
                 "at position 70002.");
  }
}

TEST(GuidTest, NewGuidsAreVersionFourTextsThatDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = Guid::NewGuid().ToString();
    // Asserted first, because the checks below index into the text.
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[at], '-') << text;
    EXPECT_EQ(text[14], '4') << text;
    // The top two bits of this digit are fixed at 10 by the GUID variant, which leaves 8, 9, a and
    // b.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace platform::system
