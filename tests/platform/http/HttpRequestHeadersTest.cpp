/*
 * Pins the rules of the request header list: entries keep their order, spelling and repeats, while
 * lookups ignore case. A refused name or value must throw and leave the list as it was. The last
 * test fixes the defaults of a new client.
 */
#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequestHeaders.h"
#include "platform/system/Errors.h"

namespace platform::http {
namespace {

TEST(HttpRequestHeadersTest, AddsValuesInOrderAndFindsNamesWhateverTheirCase) {
  HttpRequestHeaders headers;
  headers.Add("X-OCR-SECRET", "c2VjcmV0");
  // A missing value is stored as an empty string, so the name still counts as present.
  headers.Add("access", std::nullopt);
  headers.Add("x-ocr-secret", " second value ");

  EXPECT_TRUE(headers.Contains("X-Ocr-Secret"));
  EXPECT_FALSE(headers.Contains("X-OCR"));
  EXPECT_EQ(headers.GetValues("X-OCR-SECRET"),
            (std::vector<std::string>{"c2VjcmV0", " second value "}));
  EXPECT_EQ(headers.GetValues("ACCESS"), std::vector<std::string>{""});
  EXPECT_EQ(headers.Entries(), (std::vector<HttpRequestHeaders::Entry>{
                                   {"X-OCR-SECRET", "c2VjcmV0"},
                                   {"access", ""},
                                   {"x-ocr-secret", " second value "},
                               }));
}

TEST(HttpRequestHeadersTest, RefusesValuesThatWouldBreakTheHeaderWithoutShowingThem) {
  // The explicit length 8 keeps the NUL and what follows it in the last value.
  for (const std::string& value : std::vector<std::string>{
           "hunter2\r\nX-Evil: 1", "hunter2\n", "\rhunter2", std::string("hun\0ter2", 8)}) {
    HttpRequestHeaders headers;
    try {
      headers.Add("X-OCR-SECRET", value);
      ADD_FAILURE() << "accepted a value of " << value.size() << " bytes";
    } catch (const system::FormatException& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find("\"X-OCR-SECRET\""), std::string::npos) << message;
      // All four values contain "ter2", even the one split by a NUL, so this one search shows
      // whether the message leaks any of them.
      EXPECT_EQ(message.find("ter2"), std::string::npos) << message;
      EXPECT_EQ(failure.HResult(), system::hresult::kFormat);
    }
    EXPECT_FALSE(headers.Contains("X-OCR-SECRET"));
  }
}

TEST(HttpRequestHeadersTest, RefusesNamesThatAreNotTokens) {
  for (const char* name : {"X OCR", "X-OCR:", "Ä", "X-OCR\r\n", "(x)", "a/b"}) {
    HttpRequestHeaders headers;
    EXPECT_THROW(headers.Add(name, "v"), system::FormatException) << name;
    EXPECT_TRUE(headers.Entries().empty());
  }
  HttpRequestHeaders headers;
  // An empty name is an argument error, unlike a malformed one, which is a format error.
  EXPECT_THROW(headers.Add("", "v"), system::ArgumentException);
  // Holds all the punctuation a token allows and both ends of the digit and letter ranges.
  headers.Add("!#$%&'*+-.^_`|~09azAZ", "v");
  EXPECT_EQ(headers.Entries().size(), 1u);
}

TEST(HttpClientTest, StartsWithNoDefaultHeadersAndTheHundredSecondTimeOut) {
  HttpClient client;
  EXPECT_TRUE(client.DefaultRequestHeaders().Entries().empty());
  EXPECT_EQ(client.Timeout(), std::chrono::seconds(100));
}

}  // namespace
}  // namespace platform::http
