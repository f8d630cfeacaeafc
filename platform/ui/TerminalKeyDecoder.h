#pragma once
// Turns what a terminal sends into the keys that type it, as a US keyboard would: a letter is
// its key (65-90) whatever its case, a shifted character the key under it ('!' is the key 1,
// '}' the key 221), Return, Tab, Backspace, Escape and Space their keys, the cursor and
// editing keys their keys. Control characters of other keys and non-ASCII characters give no
// key. Internal to platform/ui.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/VirtualKey.h"

namespace platform::ui {

class TerminalKeyDecoder {
 public:
  // The keys of the bytes read. An escape that ends a read is the Escape key (a terminal
  // writes a whole sequence at once); a sequence under way may end in a later read.
  std::vector<VirtualKey> Decode(std::string_view bytes);

 private:
  void DecodeByte(unsigned char byte, std::vector<VirtualKey>& keys);
  void FinishSequence(std::vector<VirtualKey>& keys);

  std::string sequence_;  // an escape sequence under way, from its ESC
};

}  // namespace platform::ui
