#include "platform/react/MessageCodec.h"

#include <cmath>
#include <cstring>

#include "platform/system/Utf8Text.h"

namespace platform::react {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

void AppendToken(std::string& pointer, std::string_view key) {
  pointer += '/';
  for (const char c : key) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
}

const char* NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// Walks a message that is to be sent, moving out what goes beside the header.
class Extraction {
 public:
  void Walk(OrderedJson& value, std::string& pointer) {
    switch (value.type()) {
      case OrderedJson::value_t::string:
        if (auto& text = value.get_ref<std::string&>(); text.size() >= kFrameMinimum) {
          frameList.push_back({pointer, text.size()});
          frames.push_back(std::move(text));
          value = nullptr;
        }
        return;
      case OrderedJson::value_t::number_float:
        if (const double number = value.get<double>(); !std::isfinite(number)) {
          numbers.push_back({pointer, NonFiniteText(number)});
          value = nullptr;
        }
        return;
      case OrderedJson::value_t::array:
        for (std::size_t i = 0; i < value.size(); ++i) Item(value[i], pointer, std::to_string(i));
        return;
      case OrderedJson::value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it) Item(it.value(), pointer, it.key());
        return;
      default:
        return;
    }
  }

  OrderedJson frameList = OrderedJson::array();
  OrderedJson numbers = OrderedJson::array();
  std::vector<std::string> frames;

 private:
  void Item(OrderedJson& item, std::string& pointer, std::string_view key) {
    const auto length = pointer.size();
    AppendToken(pointer, key);
    Walk(item, pointer);
    pointer.resize(length);
  }
};

// The value a pointer names, when it is the null placeholder that the header leaves for it.
Json* Placeholder(Json& message, const std::string& pointer) {
  try {
    auto& target = message.at(Json::json_pointer(pointer));
    return target.is_null() ? &target : nullptr;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

// Reads the "frames" member: [[POINTER, BYTES], ...].
bool ReadFrameList(const Json& list, MessageHeader& header) {
  if (!list.is_array()) return false;
  for (const auto& entry : list) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
        !entry[1].is_number_unsigned()) {
      header.frames.clear();
      return false;
    }
    header.frames.emplace_back(entry[0].get<std::string>(), entry[1].get<std::size_t>());
  }
  return true;
}

// Puts the "numbers" member's values in their places.
bool PlaceNumbers(const Json& list, Json& message) {
  if (!list.is_array()) return false;
  for (const auto& entry : list) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
      return false;
    }
    const auto& text = entry[1].get_ref<const std::string&>();
    double value = 0;
    if (text == "NaN") {
      value = std::nan("");
    } else if (text == "Infinity" || text == "-Infinity") {
      value = text[0] == '-' ? -INFINITY : INFINITY;
    } else {
      return false;
    }
    Json* target = Placeholder(message, entry[0].get_ref<const std::string&>());
    if (!target) return false;
    *target = value;
  }
  return true;
}

// Whether the containers of a JSON text nest deeper than kMaxNesting, found before parsing
// (brackets inside strings do not count; the parser finds any other fault).
bool NestsTooDeep(std::string_view json) {
  int depth = 0;
  bool inString = false;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    if (inString) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

EncodedMessage EncodeMessage(nlohmann::ordered_json message) {
  Extraction extraction;
  std::string pointer;
  extraction.Walk(message, pointer);
  if (!extraction.frameList.empty()) message["frames"] = std::move(extraction.frameList);
  if (!extraction.numbers.empty()) message["numbers"] = std::move(extraction.numbers);
  EncodedMessage encoded{message.dump(-1, ' ', false, OrderedJson::error_handler_t::replace),
                         std::move(extraction.frames)};
  encoded.header += '\n';
  return encoded;
}

MessageHeader ReadHeader(std::string_view line) {
  MessageHeader header;
  if (NestsTooDeep(line)) {
    header.malformed = "it nests deeper than " + std::to_string(kMaxNesting) + " levels";
    return header;
  }
  auto message = Json::parse(line, nullptr, false);
  if (!message.is_object()) {
    header.malformed = "";
    return header;
  }
  if (const auto frames = message.find("frames"); frames != message.end()) {
    if (!ReadFrameList(*frames, header)) header.malformed = "its frame list cannot be read";
    message.erase(frames);
  }
  if (const auto numbers = message.find("numbers"); numbers != message.end()) {
    const Json list = std::move(*numbers);
    message.erase(numbers);
    if (!header.malformed && !PlaceNumbers(list, message)) {
      header.malformed = "its number list cannot be read";
    }
  }
  header.message = std::move(message);
  return header;
}

bool IsAscii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t at = 0;
  std::uint64_t seen = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    seen |= word;
  }
  for (; at < text.size(); ++at) seen |= static_cast<unsigned char>(text[at]);
  return (seen & kHighBits) == 0;
}

bool PlaceFrames(MessageHeader& header, std::vector<std::string> frames, bool ascii) {
  for (std::size_t i = 0; i < header.frames.size() && i < frames.size(); ++i) {
    Json* target = Placeholder(header.message, header.frames[i].first);
    if (!target) {
      header.malformed = "a frame has no place in it";
      return false;
    }
    if (!ascii && !IsAscii(frames[i])) frames[i] = system::ToWellFormedUtf8(frames[i]);
    *target = std::move(frames[i]);
  }
  return true;
}

}  // namespace platform::react
