#include "platform/system/ObjectDictionary.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/system/Errors.h"

namespace platform::system {

namespace {

// Dictionary<TKey,TValue>'s table sizes: .NET's fixed list of primes, then primes found by trial
// division.
constexpr std::int32_t kPrimes[] = {
    3,       7,       11,      17,      23,      29,      37,      47,      59,
    71,      89,      107,     131,     163,     197,     239,     293,     353,
    431,     521,     631,     761,     919,     1103,    1327,    1597,    1931,
    2333,    2801,    3371,    4049,    4861,    5839,    7013,    8419,    10103,
    12143,   14591,   17519,   21023,   25229,   30293,   36353,   43627,   52361,
    62851,   75431,   90523,   108631,  130363,  156437,  187751,  225307,  270371,
    324449,  389357,  467237,  560689,  672827,  807403,  968897,  1162687, 1395263,
    1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369};
constexpr std::int32_t kHashPrime = 101;
constexpr std::int64_t kMaxPrimeArrayLength = 0x7FEFFFFD;

bool IsPrime(std::int32_t candidate) {
  if ((candidate & 1) == 0) return candidate == 2;
  const auto limit = static_cast<std::int32_t>(std::sqrt(static_cast<double>(candidate)));
  for (std::int32_t divisor = 3; divisor <= limit; divisor += 2) {
    if (candidate % divisor == 0) return false;
  }
  return true;
}

// Takes the first listed prime at or above min, so 0 gives 3 and 4 gives 7. Past the list it tries
// odd numbers, skipping primes that are one more than a multiple of 101.
std::int32_t GetPrime(std::int32_t min) {
  for (std::int32_t prime : kPrimes) {
    if (prime >= min) return prime;
  }
  for (std::int32_t i = min | 1; i < std::numeric_limits<std::int32_t>::max(); i += 2) {
    if (IsPrime(i) && (i - 1) % kHashPrime != 0) return i;
  }
  return min;
}

// Doubles in 64 bits so the product cannot overflow, then moves up to a prime: 3 gives 6, then 7;
// 7 gives 14, then 17. A doubling that passes the array limit stops at that limit first.
std::int32_t ExpandPrime(std::int32_t oldSize) {
  const std::int64_t newSize = 2 * static_cast<std::int64_t>(oldSize);
  if (newSize > kMaxPrimeArrayLength && kMaxPrimeArrayLength > oldSize) {
    return static_cast<std::int32_t>(kMaxPrimeArrayLength);
  }
  return GetPrime(static_cast<std::int32_t>(
      std::min<std::int64_t>(newSize, std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

ObjectDictionary::ObjectDictionary(std::int32_t capacity) {
  if (capacity < 0) throw ArgumentOutOfRangeException("capacity", "Non-negative number required.");
  if (capacity > 0) hashSize_ = GetPrime(capacity);
}

// Free slots remain in the vector, so they are subtracted.
std::int32_t ObjectDictionary::Count() const noexcept {
  return static_cast<std::int32_t>(slots_.size()) - freeCount_;
}

// The pointer leads into the slot vector, so adding an entry may leave it dangling when the vector
// reallocates.
const Object* ObjectDictionary::Find(std::string_view key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &slots_[it->second].entry.value;
}

void ObjectDictionary::Add(std::string key, Object value) {
  Insert(std::move(key), std::move(value), true);
}

void ObjectDictionary::Set(std::string key, Object value) {
  Insert(std::move(key), std::move(value), false);
}

void ObjectDictionary::Insert(std::string key, Object value, bool add) {
  if (hashSize_ == 0) hashSize_ = GetPrime(0);
  // A present key keeps its slot, so overwriting changes neither the enumeration order nor the
  // table size. A refused Add throws before the version moves.
  if (const auto it = index_.find(key); it != index_.end()) {
    if (add) {
      throw ArgumentException("An item with the same key has already been added. Key: " + key);
    }
    slots_[it->second].entry.value = std::move(value);
    Modified();
    return;
  }
  int slot;
  // With slots 1 and then 2 removed, the list runs 2, 1, -1, so the next two adds fill slot 2 and
  // then slot 1.
  if (freeCount_ > 0) {
    slot = freeList_;
    freeList_ = slots_[slot].nextFree;
    --freeCount_;
  } else {
    // The size grows only when no slot is free and the slots fill the table: the fourth entry in a
    // table of 3 raises it to 7.
    if (static_cast<std::int64_t>(slots_.size()) == hashSize_) {
      hashSize_ = ExpandPrime(static_cast<std::int32_t>(slots_.size()));
    }
    slot = static_cast<int>(slots_.size());
    slots_.emplace_back();
  }
  // The index copies the key first, because the next line moves it into the slot.
  index_.emplace(key, slot);
  slots_[slot] = Slot{Entry{std::move(key), std::move(value)}, true, -1};
  Modified();
}

bool ObjectDictionary::Remove(std::string_view key) {
  const auto it = index_.find(key);
  if (it == index_.end()) return false;
  const int slot = it->second;
  index_.erase(it);
  // Overwriting the slot releases the old key and value and links it to the previous head of the
  // free list.
  slots_[slot] = Slot{Entry{}, false, freeList_};
  freeList_ = slot;
  ++freeCount_;
  Modified();
  return true;
}

void ObjectDictionary::Clear() {
  // With no slots there is nothing to clear and the version stays. If all entries were removed one
  // by one, the slots still exist and the clear is counted.
  if (slots_.empty()) return;
  slots_.clear();
  index_.clear();
  freeList_ = -1;
  freeCount_ = 0;
  Modified();
}

void ObjectDictionary::Modified() noexcept {
  // Unsigned addition wraps, where signed overflow would be undefined; 2147483647 is followed by
  // -2147483648.
  version_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(version_) + 1u);
}

ObjectDictionary::const_iterator ObjectDictionary::begin() const {
  return const_iterator(slots_.data(), slots_.data() + slots_.size());
}

ObjectDictionary::const_iterator ObjectDictionary::end() const {
  const Slot* last = slots_.data() + slots_.size();
  return const_iterator(last, last);
}

// Skipping here and after each step keeps the iterator on a used slot or at the end, even when the
// first slots are free. It holds raw slot pointers, so growth of the vector invalidates it.
ObjectDictionary::const_iterator::const_iterator(const Slot* slot, const Slot* end)
    : slot_(slot), end_(end) {
  SkipFree();
}

void ObjectDictionary::const_iterator::SkipFree() {
  while (slot_ != end_ && !slot_->used) ++slot_;
}

ObjectDictionary::const_iterator::reference ObjectDictionary::const_iterator::operator*() const {
  return slot_->entry;
}

ObjectDictionary::const_iterator& ObjectDictionary::const_iterator::operator++() {
  ++slot_;
  SkipFree();
  return *this;
}

ObjectDictionary::const_iterator ObjectDictionary::const_iterator::operator++(int) {
  const_iterator before = *this;
  ++*this;
  return before;
}

}  // namespace platform::system
