#include "platform/ui/Keyboard.h"

#include <unistd.h>

#include <asio/post.hpp>
#include <cstdio>
#include <mutex>

#include "platform/ui/EvdevKeySource.h"
#include "platform/ui/MainView.h"
#include "platform/ui/TerminalKeySource.h"

namespace platform::ui {

namespace {

constexpr std::string_view kEvdevPrefix = "evdev:";

std::mutex sourceMutex;
std::string chosenSource = "none";

std::string ChosenSource() {
  std::lock_guard lock(sourceMutex);
  return chosenSource;
}

}  // namespace

namespace keyboard {

void SetSource(std::string source) {
  std::lock_guard lock(sourceMutex);
  chosenSource = std::move(source);
}

std::string DescribeSource() {
  std::string source = ChosenSource();
  if (source != "terminal") return source;
  switch (CheckTerminal(STDIN_FILENO)) {
    case TerminalState::NotATerminal:
      return "none: standard input is not a terminal";
    case TerminalState::Background:
      return "off: in the background";
    case TerminalState::Usable:
      break;
  }
  return source;
}

void InjectKeyDown(VirtualKey key) {
  MainView::WithRunning([key](MainView& view) {
    asio::post(view.Io(), [&view, key] { view.Window().RouteKeyDown(key); });
  });
}

}  // namespace keyboard

std::unique_ptr<KeySource> KeySource::Open(asio::io_context& io, KeyHandler handler) {
  const std::string source = ChosenSource();
  try {
    if (source == "terminal") {
      return std::make_unique<TerminalKeySource>(io, STDIN_FILENO, std::move(handler));
    }
    if (source.starts_with(kEvdevPrefix)) {
      return std::make_unique<EvdevKeySource>(io, source.substr(kEvdevPrefix.size()),
                                              std::move(handler));
    }
    if (source != "none") {
      std::fprintf(stderr, "%s: keys.source: unknown source \"%s\"; running without keys\n",
                   program_invocation_short_name, source.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: keys.source: %s; running without keys\n",
                 program_invocation_short_name, e.what());
  }
  return nullptr;
}

void KeySource::Deliver(const KeyHandler& handler, VirtualKey key) {
  try {
    handler(key);
  } catch (...) {
    ReportContainedFailure("key handler", std::current_exception());
  }
}

}  // namespace platform::ui
