#pragma once
// Internal to platform/react: how one message crosses a pipe between the host and the
// JavaScript runtime, in either direction.
//
// A message is a JSON object on one line, its header. What JSON carries badly travels beside
// it, named by a JSON pointer (RFC 6901) into the message, which holds null in its place:
//   "frames":[[POINTER,BYTES],...]  texts of kFrameMinimum bytes or more: their UTF-8 bytes
//                                   follow the header's line end as they are, one after the
//                                   other in this order, with nothing between them
//   "numbers":[[POINTER,TEXT],...]  NaN and the infinities ("NaN", "Infinity", "-Infinity"),
//                                   which JSON has no form for
// So a long text is neither escaped nor parsed on its way, and no number turns into null.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::react {

inline constexpr std::size_t kFrameMinimum = 4096;
// A message whose containers nest deeper than this is malformed: reading it must not run out
// of stack anywhere.
inline constexpr int kMaxNesting = 256;

struct EncodedMessage {
  std::string header;  // one line, with its line end
  std::vector<std::string> frames;
};

// Takes `message` apart: its long texts move into frames, its non-finite numbers into the
// header's "numbers". Invalid UTF-8 in the header becomes U+FFFD; frames go as they are.
EncodedMessage EncodeMessage(nlohmann::ordered_json message);

// A header as read, before its frames have arrived.
struct MessageHeader {
  nlohmann::json message;  // the numbers in place, null where each frame goes
  std::vector<std::pair<std::string, std::size_t>> frames;  // pointer and byte count of each
  // Set when the message cannot be taken: why, or empty for a line that is no JSON object at
  // all. A header whose frame list can be read lists its frames even then: they follow on the
  // pipe all the same.
  std::optional<std::string> malformed;
};

// Reads one header line (without its line end). Never throws for bad input.
MessageHeader ReadHeader(std::string_view line);

// Puts the frames, in the order the header lists them, in their places. False (and the reason
// in `malformed`) when a pointer does not name a null in the message. Bytes that are not UTF-8
// become U+FFFD, as on the way to JavaScript; `ascii` says the caller has found every byte
// below 0x80 already (while the bytes came in, at hand), which spares a pass over them.
bool PlaceFrames(MessageHeader& header, std::vector<std::string> frames, bool ascii = false);

bool IsAscii(std::string_view bytes);

}  // namespace platform::react
