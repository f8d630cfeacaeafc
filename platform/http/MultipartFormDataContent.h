#pragma once
// A multipart/form-data body (RFC 7578): named parts, each with its own headers and body,
// delimited by a boundary.
//
// On the wire, for parts P1..Pn (CRLF line ends):
//   --BOUNDARY
//   Content-Disposition: form-data; name="P1"[; filename=...; filename*=...]
//   Content-Type: ...                          (when the part has one)
//
//   <body of P1>
//   --BOUNDARY
//   ...
//   <body of Pn>
//   --BOUNDARY--
// The content type is multipart/form-data with the boundary in double quotes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/HttpContent.h"

namespace platform::http {

class MultipartFormDataContent : public HttpContent {
 public:
  // `boundary`: 1 to 70 characters of those RFC 2046 allows, not ending in a space; anything
  // else raises an ArgumentException.
  explicit MultipartFormDataContent(std::string boundary);

  // Appends a part under `name`, with `fileName` as both "filename" and "filename*" when
  // given. The part's Content-Disposition is set here. A null content raises an
  // ArgumentNullException, an empty name an ArgumentException.
  void Add(std::shared_ptr<HttpContent> content, const std::string& name);
  void Add(std::shared_ptr<HttpContent> content, const std::string& name,
           const std::string& fileName);

  const std::string& Boundary() const noexcept { return boundary_; }

  std::optional<std::uint64_t> TryComputeLength() const override;
  std::size_t Read(std::span<char> buffer) override;

 private:
  void AddPart(std::shared_ptr<HttpContent> content, const std::string& name,
               const std::optional<std::string>& fileName);
  // The delimiter line and header block in front of part `index`.
  std::string PartHead(std::size_t index) const;
  std::string Closing() const;

  std::string boundary_;
  std::vector<std::shared_ptr<HttpContent>> parts_;

  // Reading: `pending_` from `pendingAt_` goes out first; then the body of part `next_ - 1`
  // while `inBody_`; then the head of part `next_`, or the closing delimiter.
  std::string pending_;
  std::size_t pendingAt_ = 0;
  std::size_t next_ = 0;
  bool inBody_ = false;
  bool closed_ = false;
};

}  // namespace platform::http
