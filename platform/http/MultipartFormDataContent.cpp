/*
 * Streams a multipart form without assembling it in memory. Add labels each content with its
 * disposition and stores it; Read then emits, part by part, a generated head and the content's own
 * bytes, and finally the closing delimiter. PartHead and Closing produce the framing for both Read
 * and TryComputeLength, so the announced length matches what is sent as long as the parts report
 * their sizes correctly. The read position only moves forward, so the form can be read once, and
 * parts belong in it before reading starts.
 */
#include "platform/http/MultipartFormDataContent.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/system/Errors.h"

namespace platform::http {

namespace {

constexpr const char* kCrlf = "\r\n";

// RFC 2046 section 5.1.1 bchars.
bool IsBoundary(std::string_view boundary) {
  constexpr std::string_view kSymbols = "'()+_,-./:=? ";
  // At most 70 characters, and no space at the end.
  return !boundary.empty() && boundary.size() <= 70 && boundary.back() != ' ' &&
         std::all_of(boundary.begin(), boundary.end(), [&](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  kSymbols.find(c) != std::string_view::npos;
         });
}

}  // namespace

MultipartFormDataContent::MultipartFormDataContent(std::string boundary)
    : boundary_(std::move(boundary)) {
  if (!IsBoundary(boundary_)) {
    throw system::ArgumentException("The boundary is not a valid multipart boundary.", "boundary");
  }
  MediaTypeHeaderValue type("multipart/form-data");
  // Quoted because a boundary may hold characters a token cannot, such as a colon or space. The
  // permitted set has no quote or backslash, so nothing needs escaping.
  type.AddParameter("boundary", "\"" + boundary_ + "\"");
  Headers().ContentType(std::move(type));
}

void MultipartFormDataContent::Add(std::shared_ptr<HttpContent> content, const std::string& name) {
  AddPart(std::move(content), name, std::nullopt);
}

void MultipartFormDataContent::Add(std::shared_ptr<HttpContent> content, const std::string& name,
                                   const std::string& fileName) {
  AddPart(std::move(content), name, fileName);
}

void MultipartFormDataContent::AddPart(std::shared_ptr<HttpContent> content,
                                       const std::string& name,
                                       const std::optional<std::string>& fileName) {
  if (!content) throw system::ArgumentNullException("content");
  if (name.empty()) throw system::ArgumentException("The value cannot be null or empty.", "name");
  ContentDispositionHeaderValue disposition("form-data");
  disposition.Name(name);
  disposition.FileName(fileName);
  disposition.FileNameStar(fileName);
  // Written into the caller's shared content object, replacing any disposition it had. PartHead
  // relies on it being present.
  content->Headers().ContentDisposition(std::move(disposition));
  parts_.push_back(std::move(content));
}

std::string MultipartFormDataContent::PartHead(std::size_t index) const {
  const auto& headers = parts_[index]->Headers();
  // The line break before a delimiter belongs to the delimiter, not to the preceding body, so the
  // first part goes without it.
  std::string head = index == 0 ? "" : kCrlf;
  head += "--" + boundary_ + kCrlf;
  head += "Content-Disposition: " + headers.ContentDisposition()->ToString() + kCrlf;
  if (headers.ContentType()) head += "Content-Type: " + headers.ContentType()->ToString() + kCrlf;
  // The extra line break makes the blank line that separates the headers from the body.
  return head + kCrlf;
}

// With boundary "b" this is 7 bytes for an empty form, "--b--" and a line break, and 9 after a
// part.
std::string MultipartFormDataContent::Closing() const {
  return std::string(parts_.empty() ? "" : kCrlf) + "--" + boundary_ + "--" + kCrlf;
}

std::optional<std::uint64_t> MultipartFormDataContent::TryComputeLength() const {
  std::uint64_t length = Closing().size();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const auto body = parts_[i]->TryComputeLength();
    // One part of unknown size makes the whole length unknown.
    if (!body) return std::nullopt;
    length += PartHead(i).size() + *body;
  }
  return length;
}

// Fills the buffer across part borders, resuming from the saved position on the next call. Pending
// framing goes out first, then the current body, then the next head or the closing.
std::size_t MultipartFormDataContent::Read(std::span<char> buffer) {
  std::size_t written = 0;
  while (written < buffer.size()) {
    if (pendingAt_ < pending_.size()) {
      const std::size_t count = std::min(buffer.size() - written, pending_.size() - pendingAt_);
      std::memcpy(buffer.data() + written, pending_.data() + pendingAt_, count);
      pendingAt_ += count;
      written += count;
      continue;
    }
    if (inBody_) {
      // next_ has already moved past the current part, hence the -1. The remaining span is not
      // empty here, so a count of 0 means that the body has ended.
      const std::size_t count = parts_[next_ - 1]->Read(buffer.subspan(written));
      if (count > 0) {
        written += count;
        continue;
      }
      inBody_ = false;
    }
    if (next_ < parts_.size()) {
      pending_ = PartHead(next_++);
      inBody_ = true;
    } else if (!closed_) {
      pending_ = Closing();
      closed_ = true;
    } else {
      break;
    }
    // Reached after new framing was put in pending_; the next turn of the loop copies it from the
    // start.
    pendingAt_ = 0;
  }
  return written;
}

}  // namespace platform::http
