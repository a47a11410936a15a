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
/// refers to the names it is given: each must outlive the table. The handful
/// of names a tag usually carries is searched in order in room of the
/// table's own (nothing is allocated); past `kLinear` names the table moves
/// to one open-addressing array of name, hash and value, so any number of
/// names costs time linear in their count and a lookup touches one slot of
/// a flat array rather than a chain of nodes.
template <class V>
class NameTable {
 public:
  /// `expected`: about how many names will be added (room for them is made
  /// at once if the table switches to hashing).
  explicit NameTable(size_t expected = 0) : expected_(expected) {}

  /// The value of `name`, or null.
  const V* find(std::string_view name) const {
    if (slots_.empty()) {
      for (size_t i = 0; i < count_; ++i)
        if (few_[i].first == name) return &few_[i].second;
      return nullptr;
    }
    const size_t hash = std::hash<std::string_view>()(name);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.name == name) return &slot.value;
    }
  }

  /// Adds `name` (not yet in the table) with `value`.
  void add(std::string_view name, V value) {
    if (slots_.empty()) {
      if (count_ < kLinear) {
        few_[count_++] = {name, std::move(value)};
        return;
      }
      grow(std::max(2 * kLinear, expected_));
      for (size_t i = 0; i < count_; ++i) insert(few_[i].first, std::move(few_[i].second));
    } else if (2 * (count_ + 1) > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      grow(count_ + 1);
      for (Slot& slot : old)
        if (slot.used) insert(slot.name, std::move(slot.value), slot.hash);
    }
    insert(name, std::move(value));
    ++count_;
  }

 private:
  static constexpr size_t kLinear = 16;

  struct Slot {
    std::string_view name;
    size_t hash = 0;
    V value{};
    bool used = false;
  };

  /// An empty array with room for `names` at most half full.
  void grow(size_t names) {
    const size_t size = std::bit_ceil(2 * names);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

  void insert(std::string_view name, V value) { insert(name, std::move(value), std::hash<std::string_view>()(name)); }
  void insert(std::string_view name, V value, size_t hash) {
    size_t at = hash & mask_;
    while (slots_[at].used) at = (at + 1) & mask_;
    slots_[at] = Slot{name, hash, std::move(value), true};
  }

  size_t expected_;
  size_t count_ = 0;                                     // names added
  std::array<std::pair<std::string_view, V>, kLinear> few_{};  // the first names, while `slots_` is empty
  std::vector<Slot> slots_;                              // in use once non-empty
  size_t mask_ = 0;                                      // slots_.size() - 1
};

}  // namespace tolvo::template_parser
