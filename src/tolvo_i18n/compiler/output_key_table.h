// OutputKeyTable: what a compile works out per output key (interfaces,
// contracts), in entries that stay where they are and an open-addressing
// index of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/flat_key_table.h"

namespace tolvo::i18n {

/// Output key -> value, for tables of tens of thousands of outputs. The
/// entries lie in the order they were added and never move, so that a
/// caller may hold a pointer to one while the table grows. The index is an
/// array of slots, at most half full, each holding an entry's place and the
/// high half of its key's hash: a lookup reads a slot or two and the one
/// entry it finds, where a node-based map walks a chain of entries spread
/// over the whole table. Not ordered: the reference is `std::map` (the
/// test holds the two equal).
template <class T>
class OutputKeyTable {
 public:
  using Entry = std::pair<const OutputKey, T>;

  explicit OutputKeyTable(std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : entries_(resource), slots_(resource) {}

  /// Room in the index for `count` keys without growing.
  void reserve(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) rebuild(size);
  }

  size_t size() const { return entries_.size(); }

  /// The entry of `key`, or null.
  const Entry* find(const OutputKey& key) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[slot_of(key, hash_of(key))];
    return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1];
  }
  Entry* find(const OutputKey& key) { return const_cast<Entry*>(std::as_const(*this).find(key)); }

  /// The entry of `key` and false when it is there; else a new entry of
  /// `key` and `value`, and true.
  std::pair<Entry*, bool> try_emplace(const OutputKey& key, T&& value) {
    if (2 * (entries_.size() + 1) > slots_.size()) rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    const uint64_t hash = hash_of(key);
    Slot& slot = slots_[slot_of(key, hash)];
    if (slot.entry != 0) return {&entries_[slot.entry - 1], false};
    entries_.emplace_back(key, std::move(value));
    slot = Slot{static_cast<uint32_t>(entries_.size()), static_cast<uint32_t>(hash >> 32)};
    return {&entries_.back(), true};
  }

  void clear() {
    entries_.clear();
    slots_.clear();
  }

 private:
  struct Slot {
    uint32_t entry = 0;  // 1 + its place in `entries_`, 0 when free
    uint32_t hash = 0;   // the high half of its key's hash
  };

  static uint64_t hash_of(const OutputKey& key) { return mix_hash_word(OutputKeyHash()(key)); }

  // The slot of `key` (whose hash is `hash`), or the free slot where it
  // would go.
  size_t slot_of(const OutputKey& key, uint64_t hash) const {
    const auto high = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.entry == 0 || (slot.hash == high && entries_[slot.entry - 1].first == key)) return at;
    }
  }

  void rebuild(size_t size) {
    slots_.assign(size, Slot{});
    for (size_t i = 0; i < entries_.size(); ++i) {
      const uint64_t hash = hash_of(entries_[i].first);
      slots_[slot_of(entries_[i].first, hash)] = Slot{static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hash >> 32)};
    }
  }

  std::pmr::deque<Entry> entries_;
  std::pmr::vector<Slot> slots_;  // a power of two in size, or empty
};

}  // namespace tolvo::i18n
