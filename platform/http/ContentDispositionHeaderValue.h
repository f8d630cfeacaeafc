#pragma once
// The value of a Content-Disposition header, as a multipart form names its parts
// (RFC 7578 section 4.2).

#include <optional>
#include <string>

namespace platform::http {

class ContentDispositionHeaderValue {
 public:
  // A token such as "form-data"; anything else raises a FormatException.
  explicit ContentDispositionHeaderValue(std::string dispositionType);

  const std::string& DispositionType() const noexcept { return dispositionType_; }

  // Texts are UTF-8. A NUL in any of them, or a line break in the name, raises an
  // ArgumentException.
  const std::optional<std::string>& Name() const noexcept { return name_; }
  void Name(std::optional<std::string> name);
  const std::optional<std::string>& FileName() const noexcept { return fileName_; }
  void FileName(std::optional<std::string> fileName);
  const std::optional<std::string>& FileNameStar() const noexcept { return fileNameStar_; }
  void FileNameStar(std::optional<std::string> fileNameStar);

  // "form-data; name="file"; filename=a.png; filename*=utf-8''a.png". The name is always a
  // quoted string. The file name is written bare when it is a token, as a quoted string when
  // it is printable ASCII, and otherwise (characters outside ASCII, control characters) as
  // the quoted RFC 2047 encoded word "=?utf-8?B?...?=", which no line break can escape from.
  // The starred file name is RFC 5987 "utf-8''" followed by the percent-encoded UTF-8 bytes.
  std::string ToString() const;

 private:
  std::string dispositionType_;
  std::optional<std::string> name_;
  std::optional<std::string> fileName_;
  std::optional<std::string> fileNameStar_;
};

}  // namespace platform::http
