#pragma once
// The settings dictionary: text keys compared exactly (ordinal, case-sensitive) to values of
// any kind, null included. It keeps the bookkeeping of .NET's
// Dictionary<string, object> that its binary form carries: a modification count ("Version")
// and a table size ("HashSize") that grows through .NET's sequence of primes.
// Enumeration is in slot order; the slot of a removed entry is reused first, the most recently
// freed one before the others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/Object.h"

namespace platform::system {

class ObjectDictionary {
  struct Slot;

 public:
  struct Entry {
    std::string key;
    Object value;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int);
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.slot_ == b.slot_;
    }

   private:
    friend class ObjectDictionary;
    const_iterator(const Slot* slot, const Slot* end);
    void SkipFree();
    const Slot* slot_ = nullptr;
    const Slot* end_ = nullptr;
  };

  ObjectDictionary() = default;
  // As Dictionary's constructor with a capacity: a positive capacity sets the table size to
  // the first prime of the sequence at or above it. Fails with ArgumentOutOfRangeException when
  // negative.
  explicit ObjectDictionary(std::int32_t capacity);

  std::int32_t Count() const noexcept;
  // Counts every add, overwrite, removal and clear (wrapping around as a 32-bit integer).
  std::int32_t Version() const noexcept { return version_; }
  // 0 while the dictionary has never held an entry, then a prime that never shrinks.
  std::int32_t HashSize() const noexcept { return hashSize_; }

  // The value stored under the key, or nullptr when the key is absent.
  const Object* Find(std::string_view key) const;
  bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
  // Fails with ArgumentException "An item with the same key has already been added. Key: ..."
  // when the key is present.
  void Add(std::string key, Object value);
  // Replaces the value of a present key, or adds the entry.
  void Set(std::string key, Object value);
  bool Remove(std::string_view key);
  void Clear();

  // Puts back the modification count of a dictionary read from its binary form.
  void RestoreVersion(std::int32_t version) noexcept { version_ = version; }

  const_iterator begin() const;
  const_iterator end() const;

 private:
  struct Slot {
    Entry entry;
    bool used = false;
    int nextFree = -1;
  };

  void Insert(std::string key, Object value, bool add);
  void Modified() noexcept;

  std::vector<Slot> slots_;
  std::map<std::string, int, std::less<>> index_;
  int freeList_ = -1;
  int freeCount_ = 0;
  std::int32_t version_ = 0;
  std::int32_t hashSize_ = 0;
};

}  // namespace platform::system
