#pragma once
// The value of a Content-Type header: a media type and its parameters.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

class MediaTypeHeaderValue {
 public:
  using Parameter = std::pair<std::string, std::string>;

  // `mediaType` is "type/subtype", both HTTP tokens; anything else raises a FormatException.
  explicit MediaTypeHeaderValue(std::string mediaType);

  // Reads a received header value ("text/html; charset=\"UTF-8\""); none when it is not a
  // media type. Quoted parameter values keep their quotes.
  static std::optional<MediaTypeHeaderValue> TryParse(std::string_view text);

  const std::string& MediaType() const noexcept { return mediaType_; }

  // The "charset" parameter without quotes, or none.
  std::optional<std::string> CharSet() const;
  void CharSet(const std::string& charSet);

  // In order; values as they go on the wire, quoted ones with their quotes.
  const std::vector<Parameter>& Parameters() const noexcept { return parameters_; }
  void AddParameter(std::string name, std::string value);

  // "type/subtype; name=value; ..."
  std::string ToString() const;

 private:
  MediaTypeHeaderValue() = default;

  std::string mediaType_;
  std::vector<Parameter> parameters_;
};

}  // namespace platform::http
