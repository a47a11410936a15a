// FlatKeyTable: a hash map from small, trivially copyable keys (addresses,
// tuples of addresses and indexes) to small, trivially copyable values, in
// one open-addressing array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvo::i18n {

/// Keys and values live in the slots themselves, so a lookup reads one
/// slot (and its neighbours on a collision) and an insertion allocates
/// only when the table doubles, at most half full. Values are copied when
/// it does: hold them by value (an index or a pointer to storage that does
/// not move), never by reference across an insertion.
///
/// `Hash` must spread its bits over the whole word: the slot is taken from
/// the low bits.
template <class Key, class Value, class Hash>
class FlatKeyTable {
  static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>);

 public:
  /// Room for `count` keys without doubling.
  void reserve(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) rebuild(size);
  }

  size_t size() const { return count_; }

  /// The value of `key` and false when it is there; else `key` is added
  /// with `value` and true is returned with the new value.
  std::pair<Value*, bool> try_emplace(const Key& key, Value value) {
    if (2 * (count_ + 1) > slots_.size()) rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash()(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot = Slot{key, value, true};
        ++count_;
        return {&slot.value, true};
      }
      if (slot.key == key) return {&slot.value, false};
    }
  }

  /// The value of `key`, or null.
  const Value* find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash()(key) & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }

 private:
  struct Slot {
    Key key;
    Value value;
    bool used = false;
  };

  void rebuild(size_t size) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.used) try_emplace(slot.key, slot.value);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  size_t count_ = 0;
};

/// Mixes a word so that every input bit reaches the low bits (the
/// finaliser of a well-known 64-bit hash).
inline uint64_t mix_hash_word(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb93fe53ebe4fULL;
  x ^= x >> 33;
  return x;
}

}  // namespace tolvo::i18n
