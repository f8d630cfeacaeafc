#pragma once
// Turns what a terminal sends into the keys that type it, as a US keyboard would: a letter is
// its key (65-90) whatever its case, a shifted character the key under it ('!' is the key 1,
// '}' the key 221), Return, Tab, Backspace, Escape and Space their keys, the cursor, editing
// and function keys their keys whatever modifier they carry. CR, LF and CR LF are each one
// Enter. Control characters of other keys and non-ASCII characters give no key. Internal to
// platform/ui.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/VirtualKey.h"

namespace platform::ui {

class TerminalKeyDecoder {
 public:
  // The keys of the bytes read. An escape sequence may be split across reads: one that has
  // begun and not ended waits for the next read.
  std::vector<VirtualKey> Decode(std::string_view bytes);

  // True while an escape sequence has begun and not ended.
  bool Waiting() const { return !sequence_.empty(); }

  // Ends a sequence that no further bytes completed: its ESC was the Escape key, and what
  // followed it was typed (a lone ESC is Escape).
  std::vector<VirtualKey> Flush();

 private:
  void DecodeByte(unsigned char byte, std::vector<VirtualKey>& keys);
  void Abandon(std::vector<VirtualKey>& keys);
  void FinishSequence(std::vector<VirtualKey>& keys);

  std::string sequence_;  // an escape sequence under way, from its ESC
  bool afterCarriageReturn_ = false;
};

}  // namespace platform::ui
