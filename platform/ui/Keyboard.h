#pragma once
// Where the main window's key-downs come from. Each key-down reaches CoreWindow::KeyDown on
// the UI thread, then the focused element.
//
// Sources:
// - "terminal": the terminal on standard input, read through that descriptor itself. A
//   character becomes the key that types it, letters 65-90 whatever their case. The terminal
//   is set to hand over characters one by one, unechoed, with Ctrl-C as the one key that acts
//   on the program, and set back when the loop ends, on Exit and on a terminating signal.
//   Nothing is read, and the mode left alone, when standard input is no terminal or the
//   program runs in the terminal's background.
// - "evdev:/dev/input/eventN": a keyboard device of the kernel's input layer, opened again
//   every second while it is missing.
// - "none": no keys but the ones injected.

#include <string>

#include "platform/ui/VirtualKey.h"

namespace platform::ui::keyboard {

// Chooses the source the next Application::Start opens ("none" until set). An unknown source,
// or a terminal that cannot be read, is reported as one line on stderr and the program runs
// without keys.
void SetSource(std::string source);

// What the chosen source does in this process, for the start-up line: "terminal",
// "none: standard input is not a terminal", "off: in the background", "evdev:PATH", "none".
std::string DescribeSource();

// A key-down from outside (tests, other facilities), queued on the UI loop as a source's key
// would be. Callable from any thread while Application::Start runs.
void InjectKeyDown(VirtualKey key);

}  // namespace platform::ui::keyboard
