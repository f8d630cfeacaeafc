#pragma once
// Raw printing through the Windows print spooler. The four spooler functions are declared as
// the class's own; in this application model the spooler library cannot be bound, so each of
// them, and PrintRawData with them, fails with EntryPointNotFoundException before it reaches
// a spooler or writes any of its outputs.

#include <cstdint>
#include <string>

namespace MelvatroKiosk {

class RawPrinterHelper {
 public:
  RawPrinterHelper() = delete;

  // phPrinter receives the printer handle; pDefault points to the printer defaults.
  static bool OpenPrinter(const std::string& pPrinterName, std::intptr_t& phPrinter,
                          void* pDefault);
  static bool ClosePrinter(std::intptr_t hPrinter);
  // Sends dwCount bytes from pBytes; dwWritten receives how many were sent.
  static bool WritePrinter(std::intptr_t hPrinter, const void* pBytes, std::int32_t dwCount,
                           std::int32_t& dwWritten);
  // Fills up to cbBuffer bytes of pBuffer with the printer's answer; pcbRead receives how many.
  static bool ReadPrinter(std::intptr_t hPrinter, void* pBuffer, std::int32_t cbBuffer,
                          std::int32_t& pcbRead);

  // Sends data to the named printer as it stands and puts the printer's answer in response.
  // Here it fails with the error of OpenPrinter, leaving response as it was.
  static bool PrintRawData(const std::string& printerName, const std::string& data,
                           std::string& response);
};

}  // namespace MelvatroKiosk
