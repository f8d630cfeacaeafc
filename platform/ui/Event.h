#pragma once
// An event with any number of handlers, raised in the order they were added. Adding returns a
// token that removes that handler again. Not synchronised: events of the UI live on the UI thread.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::ui {

struct EventToken {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  EventToken operator()(Handler handler) {
    const EventToken token{++lastToken_};
    handlers_.emplace_back(token.value, std::move(handler));
    return token;
  }
  void operator()(EventToken token) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
  }
  // Handlers added while raising are not called by this raise.
  void Raise(Args... args) const {
    const auto snapshot = handlers_;
    for (const auto& entry : snapshot) entry.second(args...);
  }
  // Drops every handler; tokens handed out before stay unused.
  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  std::size_t Size() const { return handlers_.size(); }

 private:
  std::uint64_t lastToken_ = 0;
  std::vector<std::pair<std::uint64_t, Handler>> handlers_;
};

}  // namespace platform::ui
