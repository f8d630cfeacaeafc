/*
 * Sends what a stream has left as a body whose length is measured at most once. TryComputeLength
 * seeks to the end and back and keeps the answer. Read calls it first, so the measuring is done
 * before any byte is taken, and sent_ then counts towards that length.
 */
#include "platform/http/StreamContent.h"

#include <algorithm>

#include "platform/system/Errors.h"

namespace platform::http {

StreamContent::StreamContent(std::unique_ptr<std::istream> stream) : stream_(std::move(stream)) {
  if (!stream_) throw system::ArgumentNullException("content");
}

std::optional<std::uint64_t> StreamContent::TryComputeLength() const {
  if (measured_) return length_;
  measured_ = true;
  const auto start = stream_->tellg();
  // A position of -1 means the stream cannot seek; the empty length_ is then the lasting answer,
  // because measured_ is already set.
  if (start < 0) {
    stream_->clear();
    return length_;
  }
  stream_->seekg(0, std::ios::end);
  const auto end = stream_->tellg();
  stream_->clear();
  stream_->seekg(start);
  if (end >= start) length_ = static_cast<std::uint64_t>(end - start);
  return length_;
}

std::size_t StreamContent::Read(std::span<char> buffer) {
  const auto length = TryComputeLength();
  std::size_t wanted = buffer.size();
  // With a length of 10 and 8 already sent, a 4-byte buffer asks for 2 bytes; at 10 it asks for
  // none, even if the file has grown since.
  if (length) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *length - sent_));
  if (wanted == 0) return 0;
  stream_->read(buffer.data(), static_cast<std::streamsize>(wanted));
  if (stream_->bad()) throw system::IOException("Reading the body's stream failed.");
  const auto read = static_cast<std::size_t>(stream_->gcount());
  // Without a length, reading nothing is simply the end of the body.
  if (length && read == 0) {
    throw system::IOException("The body's stream ended " + std::to_string(*length - sent_) +
                              " bytes before the length it had when the request began.");
  }
  sent_ += read;
  return read;
}

}  // namespace platform::http
