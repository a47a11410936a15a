// NameTable: the names met so far in a walk over a tag's attributes or a
// node's variables, each with a value.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::template_parser {

/// A map from names to values for lookups while names are added. The table
/// refers to the names it is given: each must outlive the table.
///
/// The handful of names a tag usually carries is searched in order in room
/// of the table's own (nothing is allocated). Past `kLinear` names the
/// entries move to one array in the order they came, and an open-addressing
/// index of 8-byte slots (part of the hash and the entry's position) finds
/// them: any number of names costs time linear in their count, and a lookup
/// touches one slot of a compact array, reading an entry only when its hash
/// matches, so a tag with 100,000 attributes stays within the caches.
template <class V>
class NameTable {
 public:
  /// `expected`: about how many names will be added (room for them is made
  /// at once if the table switches to hashing).
  explicit NameTable(size_t expected = 0) : expected_(expected) {}

  /// The value of `name`, or null.
  const V* find(std::string_view name) const {
    if (index_.empty()) {
      for (size_t i = 0; i < count_; ++i)
        if (few_[i].first == name) return &few_[i].second;
      return nullptr;
    }
    const size_t hash = hash_of(name);
    const auto check = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot slot = index_[at];
      if (slot.entry == 0) return nullptr;
      if (slot.check == check && many_[slot.entry - 1].first == name) return &many_[slot.entry - 1].second;
    }
  }

  /// Adds `name` (not yet in the table) with `value`.
  void add(std::string_view name, V value) {
    if (index_.empty()) {
      if (count_ < kLinear) {
        few_[count_++] = {name, std::move(value)};
        return;
      }
      many_.reserve(std::max(2 * kLinear, expected_));
      for (size_t i = 0; i < count_; ++i) many_.push_back(std::move(few_[i]));
      build_index(many_.capacity());
    }
    many_.emplace_back(name, std::move(value));
    ++count_;
    if (2 * many_.size() > index_.size()) {
      build_index(many_.size());
    } else {
      place(many_.size() - 1, hash_of(name));
    }
  }

 private:
  static constexpr size_t kLinear = 16;

  /// One place of the index: the top half of an entry's hash and its
  /// position plus one (0: free).
  struct Slot {
    uint32_t check = 0;
    uint32_t entry = 0;
  };

  static size_t hash_of(std::string_view name) { return std::hash<std::string_view>()(name); }

  /// A new index, at most half full with `names` names, holding every entry.
  void build_index(size_t names) {
    const size_t size = std::bit_ceil(2 * std::max<size_t>(names, 1));
    index_.assign(size, Slot{});
    mask_ = size - 1;
    for (size_t i = 0; i < many_.size(); ++i) place(i, hash_of(many_[i].first));
  }

  void place(size_t entry, size_t hash) {
    size_t at = hash & mask_;
    while (index_[at].entry != 0) at = (at + 1) & mask_;
    index_[at] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(entry + 1)};
  }

  size_t expected_;
  size_t count_ = 0;                                           // names added
  std::array<std::pair<std::string_view, V>, kLinear> few_{};  // the first names, while `index_` is empty
  std::vector<std::pair<std::string_view, V>> many_;           // every name, once `index_` is in use
  std::vector<Slot> index_;                                    // positions in `many_` by hash
  size_t mask_ = 0;                                            // index_.size() - 1
};

}  // namespace tolvo::template_parser
