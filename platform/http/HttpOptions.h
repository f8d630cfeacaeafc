#pragma once
// The options of the process's HTTP requests.

#include <optional>
#include <string>

namespace platform::http {

// A PEM file of certificate authorities that every request trusts besides the system's; none
// until set. The program sets it at start (tls.ca_file), before the first request. Each
// request takes the file named when it starts; the file is read by the first request that
// names it and kept for the requests after it.
void SetExtraCaFile(std::optional<std::string> caFile);
std::optional<std::string> ExtraCaFile();

}  // namespace platform::http
