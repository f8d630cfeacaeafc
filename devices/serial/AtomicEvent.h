#pragma once
// An event whose subscriber list may be changed from any thread while it is raised: adding
// and removing replace the whole list by a compare-and-swap, retried until it succeeds, and a
// raise calls the subscribers of the list it took, in the order they were added. Only the
// owner raises it.

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace MelvatroKiosk::Serial {

template <class Owner, class Callback>
class AtomicEvent {
 public:
  // A subscriber is known by its identity: the same one may be added more than once.
  using Subscriber = std::shared_ptr<const Callback>;

  // Adding no subscriber changes nothing.
  void Add(Subscriber subscriber) {
    if (!subscriber) return;
    Update([&](List& list) {
      list.push_back(subscriber);
      return true;
    });
  }

  // Takes out the last registration of the subscriber; nothing when it has none.
  void Remove(const Subscriber& subscriber) {
    Update([&](List& list) {
      const auto last = std::find(list.rbegin(), list.rend(), subscriber);
      if (last == list.rend()) return false;
      list.erase(std::next(last).base());
      return true;
    });
  }

 private:
  friend Owner;
  using List = std::vector<Subscriber>;

  template <class Change>
  void Update(Change change) {
    std::shared_ptr<const List> current = list_.load();
    for (;;) {
      auto next = current ? std::make_shared<List>(*current) : std::make_shared<List>();
      if (!change(*next)) return;
      if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) {
        return;
      }
    }
  }

  // A subscriber that fails stops the raise: the later ones are not called.
  template <class... Args>
  void Raise(Args&&... args) const {
    const std::shared_ptr<const List> list = list_.load();
    if (!list) return;
    for (const Subscriber& subscriber : *list) (*subscriber)(args...);
  }

  std::atomic<std::shared_ptr<const List>> list_;
};

}  // namespace MelvatroKiosk::Serial
