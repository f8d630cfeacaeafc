#pragma once
// One exchange with the print agent: connect, send one request, read one reply, close.

#include <asio/awaitable.hpp>
#include <chrono>
#include <string>

namespace MelvatroKiosk {

// An agent that neither answers nor closes would hold a print job forever; an exchange gets
// this long, which a tag print or printer check on the same machine never needs.
inline constexpr std::chrono::seconds kPrintAgentExchangeLimit{30};

// The print agent's port as a service text: "50000". Only a test harness that runs the program
// against an agent of its own names another port, in MELVATRO_TEST_PRINT_AGENT_PORT.
std::string PrintAgentService();

// Connects to `host` and `service`, sends the UTF-8 bytes of `request` with nothing around
// them, keeps the sending side open, reads at most 2048 bytes until the agent ends its side,
// and closes the connection. Completes with the reply read as UTF-8 (U+FFFD for malformed
// input), or with the empty text when any step fails or `limit` passes first; never fails.
// Every step after a wait resumes on the caller's executor.
asio::awaitable<std::string> ExchangeWithPrintAgent(std::string host, std::string service,
                                                    std::string request,
                                                    std::chrono::steady_clock::duration limit);

}  // namespace MelvatroKiosk
