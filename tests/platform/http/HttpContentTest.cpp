#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/http/Base64Content.h"
#include "platform/http/ByteArrayContent.h"
#include "platform/http/MultipartFormDataContent.h"
#include "platform/http/StreamContent.h"
#include "platform/http/StringContent.h"
#include "platform/system/Errors.h"

namespace platform::http {
namespace {

using namespace std::string_literals;

// Begins with four dashes of its own. A delimiter line puts two more before it, hence the six
// dashes in the expected bodies.
constexpr const char* kBoundary = "----WebKitFormBoundary1234567890";

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Reads the whole body a few bytes at a time, to cross every seam of the writer.
std::string ReadInSmallPieces(HttpContent& content) {
  std::string body;
  // Read returns zero at the end, which stops the loop. The count is passed to append because a
  // body may hold NUL bytes.
  char buffer[3];
  while (const std::size_t read = content.Read(buffer)) body.append(buffer, read);
  return body;
}

// The parts come out in the order of the Add calls. Only the image is given a type here:
// StringContent brings its own text/plain with charset utf-8, while ByteArrayContent has none
// until it is set.
std::shared_ptr<MultipartFormDataContent> UploadForm(const std::string& info,
                                                     const std::string& image) {
  auto form = std::make_shared<MultipartFormDataContent>(kBoundary);
  auto file = std::make_shared<ByteArrayContent>(Bytes(image));
  file->Headers().ContentType(MediaTypeHeaderValue("image/png"));
  form->Add(std::make_shared<StringContent>(info), "coffee_info");
  form->Add(file, "file", "noname.png");
  return form;
}

TEST(MultipartFormDataContentTest, WritesTheUploadFormByteForByte) {
  // The s suffix keeps all 13 bytes; a plain literal would end at the NUL, after 8. The line break
  // and two dashes at the end look like the start of a delimiter and must still pass through
  // unchanged.
  const std::string image = "\x89PNG\r\n\x1a\n\0\r\n--"s;
  const std::string expected =
      "------WebKitFormBoundary1234567890\r\n"
      "Content-Disposition: form-data; name=\"coffee_info\"\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "\r\n"
      "{\"name\":\"커피\"}\r\n"
      "------WebKitFormBoundary1234567890\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=noname.png; "
      "filename*=utf-8''noname.png\r\n"
      "Content-Type: image/png\r\n"
      "\r\n" +
      image +
      "\r\n"
      "------WebKitFormBoundary1234567890--\r\n";

  const auto form = UploadForm("{\"name\":\"커피\"}", image);
  EXPECT_EQ(form->Headers().ContentType()->ToString(),
            "multipart/form-data; boundary=\"----WebKitFormBoundary1234567890\"");
  EXPECT_EQ(form->TryComputeLength(), expected.size());
  EXPECT_EQ(ReadInSmallPieces(*form), expected);
  // The form is not rewound, so a second read yields nothing.
  EXPECT_EQ(form->ReadToEnd(), "");

  // With empty parts, the blank line that ends the headers is followed at once by the line break
  // that belongs to the next delimiter.
  const auto empty = UploadForm("", "");
  EXPECT_EQ(empty->ReadToEnd(),
            "------WebKitFormBoundary1234567890\r\n"
            "Content-Disposition: form-data; name=\"coffee_info\"\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\n"
            "\r\n------WebKitFormBoundary1234567890\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=noname.png; "
            "filename*=utf-8''noname.png\r\n"
            "Content-Type: image/png\r\n\r\n"
            "\r\n------WebKitFormBoundary1234567890--\r\n");
}

// The image as Base64 text makes the same form as its decoded bytes, its length known first.
TEST(Base64ContentTest, SendsTheDecodedBytesAndRefusesTextThatIsNotBase64) {
  const std::string image = "\x89PNG\r\n\x1a\n\0\r\n--"s;
  auto form = std::make_shared<MultipartFormDataContent>(kBoundary);
  auto file = std::make_shared<Base64Content>("iVBORw0KGgoADQotLQ==");
  file->Headers().ContentType(MediaTypeHeaderValue("image/png"));
  form->Add(std::make_shared<StringContent>("{}"), "coffee_info");
  form->Add(file, "file", "noname.png");
  const auto expected = UploadForm("{}", image)->ReadToEnd();
  EXPECT_EQ(form->TryComputeLength(), expected.size());
  EXPECT_EQ(ReadInSmallPieces(*form), expected);

  EXPECT_EQ(Base64Content("").ReadToEnd(), "");
  EXPECT_THROW(Base64Content("data:image/png;base64,AAAA"), system::FormatException);
}

// The plain filename takes one of three shapes: bare when it is a token, quoted with backslash
// escapes when it has spaces or quotes, and a quoted base64 encoded word when it has non-ASCII or
// control characters. The filename* that follows is percent-encoded UTF-8 in each case, so a space
// becomes %20.
TEST(MultipartFormDataContentTest, WritesEachFileNameInTheFormItNeeds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"receipt.JPG", "filename=receipt.JPG; filename*=utf-8''receipt.JPG"},
      {"my receipt.jpg", "filename=\"my receipt.jpg\"; filename*=utf-8''my%20receipt.jpg"},
      {"a\"b\\c.png", "filename=\"a\\\"b\\\\c.png\"; filename*=utf-8''a%22b%5Cc.png"},
      {"영수증.png",
       "filename=\"=?utf-8?B?7JiB7IiY7KadLnBuZw==?=\"; "
       "filename*=utf-8''%EC%98%81%EC%88%98%EC%A6%9D.png"},
      // A line break in a picked name cannot end the part's header.
      {"line\r\nX-Evil: 1.png",
       "filename=\"=?utf-8?B?bGluZQ0KWC1FdmlsOiAxLnBuZw==?=\"; "
       "filename*=utf-8''line%0D%0AX-Evil%3A%201.png"},
      {"", "filename=\"\"; filename*=utf-8''"},
  };
  for (const auto& [name, expected] : cases) {
    // The one-letter boundary gives the delimiters --b and --b--. The part has no Content-Type, so
    // its disposition line is followed directly by the blank line.
    MultipartFormDataContent form("b");
    form.Add(std::make_shared<ByteArrayContent>(Bytes("x")), "file", name);
    EXPECT_EQ(form.ReadToEnd(), "--b\r\nContent-Disposition: form-data; name=\"file\"; " +
                                    expected + "\r\n\r\nx\r\n--b--\r\n")
        << name;
  }
}

TEST(MultipartFormDataContentTest, RefusesBadBoundariesAndParts) {
  // A boundary has 1 to 70 characters, so the run of 71 is one too long and the run of 70 below is
  // the longest accepted.
  for (const std::string& boundary :
       {""s, std::string(71, 'a'), "ends in space "s, "semi;colon"s, "quote\"d"s, "é"s}) {
    EXPECT_THROW(MultipartFormDataContent{boundary}, system::ArgumentException) << boundary;
  }
  EXPECT_NO_THROW(MultipartFormDataContent(std::string(70, 'a')));
  EXPECT_NO_THROW(MultipartFormDataContent("0f8fad5b-d9cb-469f-a165-70867728950e"));

  MultipartFormDataContent form("b");
  EXPECT_THROW(form.Add(nullptr, "file"), system::ArgumentNullException);
  EXPECT_THROW(form.Add(std::make_shared<StringContent>("x"), ""), system::ArgumentException);
  EXPECT_THROW(form.Add(std::make_shared<StringContent>("x"), "a\r\nb"), system::ArgumentException);
  // Without the s suffix the name would end at the NUL and arrive as a plain "a".
  EXPECT_THROW(form.Add(std::make_shared<StringContent>("x"), "f", "a\0b"s),
               system::ArgumentException);
}

class StreamContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = std::filesystem::temp_directory_path() /
           ("melvatro-stream-" + std::to_string(getpid()) + ".bin");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it,
    // so all ten bytes are in the file before a test opens it.
    std::ofstream(path, std::ios::binary) << "0123456789";
  }
  void TearDown() override { std::filesystem::remove(path); }

  std::filesystem::path path;
};

TEST_F(StreamContentTest, SendsTheFileFromItsPositionAndFailsWhenItShrinks) {
  auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
  // Skipping 2 of the 10 bytes leaves 8: both length and body count from the stream's position.
  stream->seekg(2);
  StreamContent content(std::move(stream));
  EXPECT_EQ(content.TryComputeLength(), 8u);
  EXPECT_EQ(content.ReadToEnd(), "23456789");

  StreamContent shrinking(std::make_unique<std::ifstream>(path, std::ios::binary));
  ASSERT_EQ(shrinking.TryComputeLength(), 10u);
  // The length was 10 before this cut, so the file now ends six bytes short of it. Reading must
  // throw instead of passing off four bytes as the whole body.
  std::filesystem::resize_file(path, 4);
  EXPECT_THROW(shrinking.ReadToEnd(), system::IOException);

  EXPECT_THROW(StreamContent(nullptr), system::ArgumentNullException);
}

TEST(MediaTypeHeaderValueTest, ReadsTheCharsetOfAReceivedContentType) {
  EXPECT_EQ(MediaTypeHeaderValue::TryParse("text/html; charset=\"UTF-8\"")->CharSet(), "UTF-8");
  // The parameter name matches in any case, and the semicolon inside the quotes does not start
  // another parameter.
  EXPECT_EQ(MediaTypeHeaderValue::TryParse("text/plain;CHARSET=euc-kr;q=\"a;b\"")->CharSet(),
            "euc-kr");
  EXPECT_EQ(MediaTypeHeaderValue::TryParse("application/json")->CharSet(), std::nullopt);
  EXPECT_FALSE(MediaTypeHeaderValue::TryParse("garbage"));
  EXPECT_FALSE(MediaTypeHeaderValue::TryParse("text/plain; charset"));
  // The constructor throws on a malformed value, where TryParse returns an empty result.
  EXPECT_THROW(MediaTypeHeaderValue("text plain"), system::FormatException);
}

TEST(ByteArrayContentTest, ReadsTextByCharsetThenByteOrderMarkThenAsUtf8) {
  struct Case {
    std::optional<std::string> contentType;
    std::string body;
    std::string text;
  };
  // No content type means the header stays unset. FF FE E4 CE reads as little-endian U+CEE4, and
  // the same two bytes under a declared utf-16 need no mark. FF FE 00 00 must be tried as the
  // UTF-32 mark before the shorter UTF-16 one that it begins with. Literals are split before a or
  // b because those letters would otherwise extend the hex escape.
  const std::vector<Case> cases = {
      {std::nullopt, "커피", "커피"},
      {"text/plain",
       "\xEF\xBB\xBF"
       "커피",
       "커피"},
      {std::nullopt,
       "\xFF\xFE\xE4\xCE"
       "a\0"s,
       "커a"},
      {std::nullopt, "\xFE\xFF\xCE\xE4\0a"s, "커a"},
      {std::nullopt, "\xFF\xFE\0\0a\0\0\0"s, "a"},
      {"text/plain; charset=utf-16", "\xE4\xCE"s, "커"},
      {"text/plain; charset=\"UTF-16BE\"", "\xCE\xE4"s, "커"},
      {"text/plain; charset=utf-8",
       "\xEF\xBB\xBF"
       "a",
       "a"},
      {"text/plain; charset=iso-8859-1", "caf\xE9", "café"},
      {"text/plain; charset=euc-kr", "\xC4\xBF\xC7\xC7", "커피"},
      // A declared charset wins over a byte-order mark of another encoding.
      {"text/plain; charset=iso-8859-1", "\xFF\xFE", "ÿþ"},
      {std::nullopt,
       "a\xFF"
       "b\xE2\x82",
       "a\uFFFDb\uFFFD"},
      {"application/json", "", ""},
  };
  for (const auto& [contentType, body, text] : cases) {
    ByteArrayContent content(Bytes(body));
    if (contentType) content.Headers().ContentType(MediaTypeHeaderValue::TryParse(*contentType));
    EXPECT_EQ(content.ReadAsString(), text) << contentType.value_or("(none)");
  }

  // An unknown charset is an error; the text is not quietly read as UTF-8.
  ByteArrayContent unknown(Bytes("x"));
  unknown.Headers().ContentType(MediaTypeHeaderValue::TryParse("text/plain; charset=klingon"));
  EXPECT_THROW(unknown.ReadAsString(), system::InvalidOperationException);
}

}  // namespace
}  // namespace platform::http
