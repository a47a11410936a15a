// ReachedTable: what one resolution reaches, kept in one vector in the
// order it is found and sorted by key once the resolution is complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/flat_key_table.h"

namespace tolvo::i18n {

/// A resolution reaches a few entries, seldom more than a handful: they are
/// sought by a scan of the vector while it is short, and through an
/// open-addressing index of their positions once it grows longer, so that a
/// long chain of references costs no more than a hash lookup per entry.
/// `seal` sorts the entries by key (iteration then follows the key order,
/// as an ordered map's would) and lookups become binary searches.
///
/// `KeyOf` projects an entry to its key (ordered by `<`, compared by `==`);
/// `Hash` hashes a key.
template <class Entry, class KeyOf, class Hash>
class ReachedTable {
 public:
  using Key = std::remove_cvref_t<decltype(KeyOf()(std::declval<const Entry&>()))>;
  using const_iterator = typename std::pmr::vector<Entry>::const_iterator;

  explicit ReachedTable(std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : entries_(resource), slots_(resource) {}

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(const Key& key) const {
    if (sealed_) {
      const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                       [](const Entry& entry, const Key& wanted) { return KeyOf()(entry) < wanted; });
      return at != entries_.end() && KeyOf()(*at) == key ? at : entries_.end();
    }
    if (slots_.empty()) {
      return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return KeyOf()(entry) == key; });
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = mix_hash_word(Hash()(key)) & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return entries_.end();
      if (KeyOf()(entries_[slot - 1]) == key) return entries_.begin() + (slot - 1);
    }
  }

  bool contains(const Key& key) const { return find(key) != entries_.end(); }

  /// Adds an entry whose key is not in the table yet (the caller has
  /// looked); only before `seal`.
  template <class... Args>
  void add(Args&&... args) {
    if (entries_.capacity() == 0) entries_.reserve(kFirstRoom);
    entries_.emplace_back(std::forward<Args>(args)...);
    if (entries_.size() <= kScanned) return;
    if (2 * entries_.size() > slots_.size()) {
      rebuild(slots_.empty() ? 4 * kScanned : 2 * slots_.size());
    } else {
      index(entries_.size() - 1);
    }
  }

  /// Empties the table for another resolution, keeping its room.
  void clear() {
    entries_.clear();
    slots_.clear();
    sealed_ = false;
  }

  /// Sorts the entries by key; the table is complete.
  void seal() {
    const auto before = [](const Entry& a, const Entry& b) { return KeyOf()(a) < KeyOf()(b); };
    if (!std::is_sorted(entries_.begin(), entries_.end(), before)) std::sort(entries_.begin(), entries_.end(), before);
    if (!slots_.empty()) slots_ = std::pmr::vector<uint32_t>(slots_.get_allocator());
    sealed_ = true;
  }

 private:
  static constexpr size_t kScanned = 8;
  static constexpr size_t kFirstRoom = 4;

  void rebuild(size_t size) {
    slots_.assign(size, 0);
    for (size_t i = 0; i < entries_.size(); ++i) index(i);
  }

  void index(size_t position) {
    const size_t mask = slots_.size() - 1;
    size_t at = mix_hash_word(Hash()(KeyOf()(entries_[position]))) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<uint32_t>(position + 1);
  }

  std::pmr::vector<Entry> entries_;
  std::pmr::vector<uint32_t> slots_;  // position + 1 of an entry, 0 when free
  bool sealed_ = false;
};

}  // namespace tolvo::i18n
