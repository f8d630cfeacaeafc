/*
 * Recognises scanner input among key presses and reports the code between two "]Q" markers through
 * signalEvent. InitSerialAgent subscribes CoreWindow_KeyDown, which gathers key texts in sb;
 * isScanning tells whether the opening marker has been seen.
 */
#include <string>

#include "module/RNModule.h"

namespace MelvatroKiosk {

namespace {

// The scanner types this before and after each code.
constexpr std::string_view kScanMarker = "]Q";

// The text with every scan marker taken out, read left to right.
std::string WithoutScanMarkers(std::string_view text) {
  std::string payload;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, kScanMarker.size()) == kScanMarker) {
      // Skips the whole marker, so "12]Q" yields "12" while a "]" without a following "Q" is kept.
      at += kScanMarker.size();
    } else {
      payload.push_back(text[at++]);
    }
  }
  return payload;
}

}  // namespace

void RNModule::InitSerialAgent() {
  // The handler owns a reference to the module, so the module must already be held by a
  // shared_ptr.
  platform::ui::CoreApplication::MainView().CoreWindow().KeyDown(
      [self = shared_from_this()](platform::ui::CoreWindow& sender,
                                  platform::ui::KeyEventArgs& args) {
        self->CoreWindow_KeyDown(sender, args);
      });
}

void RNModule::CoreWindow_KeyDown(platform::ui::CoreWindow& /*sender*/,
                                  platform::ui::KeyEventArgs& args) {
  sb += GetStringForVirtualKey(args.VirtualKey);
  const std::string text = sb;
  if (!isScanning) {
    if (text.size() == 1) {
      // A lone "]" may be the start of a marker.
      if (text.find(']') == std::string::npos) sb.clear();
      return;
    }
    if (text.find(kScanMarker) != std::string::npos) isScanning = true;
    // Both outcomes start afresh: after "]Q" the code follows, and after something like "]A" the
    // search begins again.
    sb.clear();
    return;
  }
  // Keys pile up until the closing marker: "1", "2", "]", "Q" reports "12".
  if (text.size() < 2 || !text.ends_with(kScanMarker)) return;
  sb.clear();
  const std::string payload = WithoutScanMarkers(text);
  if (const auto signal = signalEvent) signal(payload);
  isScanning = false;
}

std::string RNModule::GetStringForVirtualKey(platform::ui::VirtualKey virtualKey) {
  const auto name = platform::ui::GetVirtualKeyName(virtualKey);
  const std::string text =
      name ? std::string(*name) : std::to_string(static_cast<std::int32_t>(virtualKey));
  // "Number5" becomes "5". A key without a name arrives as its decimal code, which is how the two
  // codes below are matched.
  if (text.starts_with("Number")) return text.substr(6);
  if (text == "189") return "-";
  if (text == "221") return "]";
  return text;
}

}  // namespace MelvatroKiosk
