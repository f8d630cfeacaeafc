/*
 * Sends bytes to a named printer in the order open, write, read the answer, close. The four
 * spooler functions have no return statement: each relies on SpoolerImport::Resolve leaving by an
 * exception.
 */
#include "devices/printer/RawPrinterHelper.h"

#include <algorithm>
#include <limits>

#include "platform/spooler/SpoolerImport.h"

namespace MelvatroKiosk {

using platform::spooler::SpoolerImport;

bool RawPrinterHelper::OpenPrinter(const std::string&, std::intptr_t&, void*) {
  SpoolerImport::Resolve("OpenPrinter");
}

bool RawPrinterHelper::ClosePrinter(std::intptr_t) {
  SpoolerImport::Resolve("ClosePrinter");
}

bool RawPrinterHelper::WritePrinter(std::intptr_t, const void*, std::int32_t, std::int32_t&) {
  SpoolerImport::Resolve("WritePrinter");
}

bool RawPrinterHelper::ReadPrinter(std::intptr_t, void*, std::int32_t, std::int32_t&) {
  SpoolerImport::Resolve("ReadPrinter");
}

bool RawPrinterHelper::PrintRawData(const std::string& printerName, const std::string& data,
                                    std::string& response) {
  std::intptr_t printer = 0;
  if (!OpenPrinter(printerName, printer, nullptr)) return false;

  // What follows runs only where the spooler can be bound.
  constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  // Capped so the cast cannot overflow; data above 2147483647 bytes is then refused by the size
  // test below, before anything is written.
  const auto count = static_cast<std::int32_t>(std::min(data.size(), kMaxCount));
  std::int32_t written = 0;
  const bool sent = data.size() <= kMaxCount &&
                    WritePrinter(printer, data.data(), count, written) && written == count;
  if (sent) {
    std::string answer(1024, '\0');
    std::int32_t read = 0;
    // The answer is optional: a failed read leaves response alone and does not change the result.
    // At most 1024 bytes are taken, cut to the count read.
    if (ReadPrinter(printer, answer.data(), static_cast<std::int32_t>(answer.size()), read)) {
      response = answer.substr(0, static_cast<std::size_t>(read));
    }
  }
  // Reached whether or not the write succeeded, so an opened handle is closed on both paths.
  ClosePrinter(printer);
  return sent;
}

}  // namespace MelvatroKiosk
