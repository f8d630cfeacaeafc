#pragma once
// The JSON request description that goes with every OCR request, and the pieces of it.

#include <chrono>
#include <cstdint>
#include <string>

namespace MelvatroKiosk {

// One compact JSON object, members in this order:
//   {"version":"V1","requestId":"1234","timestamp":<timestamp>,"templateIds":"36044",
//    "images":[{"format":<FileFormat(fileName)>,"name":<fileName>}]}
// Bytes of `fileName` that are not UTF-8 are written as U+FFFD.
std::string OcrRequestDescription(const std::string& fileName, std::int64_t timestamp);

// What follows the last "." of `fileName`, case kept; the whole name when it has no ".".
std::string FileFormat(const std::string& fileName);

// Whole seconds from 1970-01-01 00:00:00 UTC to `time`, the fraction dropped (toward zero),
// as decimal digits.
std::string UnixSecondsText(std::chrono::system_clock::time_point time);

}  // namespace MelvatroKiosk
