/*
 * Holds the one backend slot that the process's HID calls go through, guarded by a mutex. Callers
 * receive shared ownership, so a backend that is replaced lives on until its last user lets go.
 */
#include "platform/hid/HidBackend.h"

#include <mutex>
#include <string_view>

#include "platform/hid/HidapiBackend.h"
#include "platform/hid/InMemoryHidBackend.h"
#include "platform/system/Errors.h"

namespace platform::hid {

namespace {

std::mutex backendMutex;
std::shared_ptr<HidBackend> backend;

}  // namespace

std::shared_ptr<HidBackend> CurrentBackend() {
  std::lock_guard lock(backendMutex);
  // Creating it under the lock keeps two first callers from making one each; if the constructor
  // throws, the slot stays empty and the next call tries again.
  if (!backend) backend = std::make_shared<HidapiBackend>();
  return backend;
}

void SetCurrentBackend(std::shared_ptr<HidBackend> next) {
  std::lock_guard lock(backendMutex);
  backend = std::move(next);
}

std::shared_ptr<HidBackend> SelectBackend(const std::string& setting) {
  constexpr std::string_view kSimulated = "simulated:";
  std::shared_ptr<HidBackend> chosen;
  if (setting == "hidapi") {
    chosen = std::make_shared<HidapiBackend>();
  } else if (setting.starts_with(kSimulated) && setting.size() > kSimulated.size()) {
    auto simulated = std::make_shared<InMemoryHidBackend>();
    SimulatedBoard board;
    // "simulated:out.txt" leaves "out.txt"; a bare "simulated:" fails the size test and is
    // refused.
    board.reportFile = setting.substr(kSimulated.size());
    simulated->AddBoard(std::move(board));
    chosen = std::move(simulated);
  } else {
    throw system::ArgumentException("unknown HID backend \"" + setting +
                                    "\" (expected \"hidapi\" or \"simulated:PATH\")");
  }
  SetCurrentBackend(chosen);
  return chosen;
}

}  // namespace platform::hid
