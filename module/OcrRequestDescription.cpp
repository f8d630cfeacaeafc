/*
 * Builds the JSON text describing one image for an OCR request, with helpers for the file
 * extension and a timestamp in seconds.
 */
#include "module/OcrRequestDescription.h"

#include <nlohmann/json.hpp>

namespace MelvatroKiosk {

std::string OcrRequestDescription(const std::string& fileName, std::int64_t timestamp) {
  // ordered_json keeps insertion order; plain json would sort the members by name.
  nlohmann::ordered_json image;
  image["format"] = FileFormat(fileName);
  image["name"] = fileName;
  nlohmann::ordered_json description;
  description["version"] = "V1";
  description["requestId"] = "1234";
  description["timestamp"] = timestamp;
  description["templateIds"] = "36044";
  description["images"] = nlohmann::ordered_json::array({image});
  // An indent of -1 gives one line. The default error handler would throw on malformed UTF-8.
  return description.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "scan.JPG" gives "JPG"; "scan." gives an empty text.
std::string FileFormat(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(dot + 1);
}

std::string UnixSecondsText(std::chrono::system_clock::time_point time) {
  const std::chrono::duration<double> seconds = time.time_since_epoch();
  return std::to_string(static_cast<std::int64_t>(seconds.count()));
}

}  // namespace MelvatroKiosk
