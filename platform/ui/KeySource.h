#pragma once
// A source of the main window's key-downs. Internal to platform/ui.

#include <asio/io_context.hpp>
#include <functional>
#include <memory>

#include "platform/ui/VirtualKey.h"

namespace platform::ui {

class KeySource {
 public:
  using KeyHandler = std::function<void(VirtualKey)>;

  virtual ~KeySource() = default;

  // Opens the source chosen with keyboard::SetSource; its keys reach `handler` on `io`'s
  // thread. None for "none", and for a source that cannot be opened (reported on stderr).
  static std::unique_ptr<KeySource> Open(asio::io_context& io, KeyHandler handler);

 protected:
  // Calls `handler` with `key`. A failure that escapes it is written as one line on stderr and
  // the source reads on: one bad key must not end all further keys.
  static void Deliver(const KeyHandler& handler, VirtualKey key);
};

}  // namespace platform::ui
