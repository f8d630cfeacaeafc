#pragma once
// The headers that describe a body: its media type and, for a part of a multipart form, its
// disposition.

#include <optional>

#include "platform/http/ContentDispositionHeaderValue.h"
#include "platform/http/MediaTypeHeaderValue.h"

namespace platform::http {

class HttpContentHeaders {
 public:
  const std::optional<MediaTypeHeaderValue>& ContentType() const noexcept { return contentType_; }
  void ContentType(std::optional<MediaTypeHeaderValue> value) { contentType_ = std::move(value); }

  const std::optional<ContentDispositionHeaderValue>& ContentDisposition() const noexcept {
    return contentDisposition_;
  }
  void ContentDisposition(std::optional<ContentDispositionHeaderValue> value) {
    contentDisposition_ = std::move(value);
  }

 private:
  std::optional<MediaTypeHeaderValue> contentType_;
  std::optional<ContentDispositionHeaderValue> contentDisposition_;
};

}  // namespace platform::http
