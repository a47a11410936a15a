// A flat hash table from (scope, name) to what the scope knows of the name.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vesk {

/// What one scope knows of one name: the symbol it binds there (or none)
/// and the builder's flags.
struct JsNameEntry {
  uint32_t symbol = UINT32_MAX;
  uint8_t flags = 0;
};

/// Open addressing with linear probing; entries never move out, the table
/// doubles at half load. Names are views that must outlive the table.
class JsNameTable {
 public:
  JsNameTable() { slots_.resize(64); }

  /// The entry of (scope, name), added empty when missing.
  JsNameEntry& entry(uint32_t scope, std::string_view name) {
    if ((keys_.size() + 1) * 2 > slots_.size()) grow();
    const size_t index = probe(scope, name);
    if (slots_[index] == 0) {
      keys_.push_back({scope, name});
      entries_.emplace_back();
      slots_[index] = static_cast<uint32_t>(keys_.size());
    }
    return entries_[slots_[index] - 1];
  }

  /// The entry of (scope, name), or null.
  const JsNameEntry* find(uint32_t scope, std::string_view name) const {
    const size_t index = probe(scope, name);
    return slots_[index] == 0 ? nullptr : &entries_[slots_[index] - 1];
  }

 private:
  struct Key {
    uint32_t scope;
    std::string_view name;
  };

  static size_t hash(uint32_t scope, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (static_cast<size_t>(scope) * 0x9E3779B97F4A7C15ull);
  }

  // The slot holding (scope, name), or the empty slot where it would go.
  size_t probe(uint32_t scope, std::string_view name) const {
    const size_t mask = slots_.size() - 1;
    for (size_t index = hash(scope, name) & mask;; index = (index + 1) & mask) {
      const uint32_t slot = slots_[index];
      if (slot == 0) return index;
      const Key& key = keys_[slot - 1];
      if (key.scope == scope && key.name == name) return index;
    }
  }

  void grow() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t slot : old) {
      if (slot == 0) continue;
      const Key& key = keys_[slot - 1];
      size_t index = hash(key.scope, key.name) & mask;
      while (slots_[index] != 0) index = (index + 1) & mask;
      slots_[index] = slot;
    }
  }

  std::vector<uint32_t> slots_;  // 0 empty, else 1 + index into keys_/entries_
  std::vector<Key> keys_;
  std::vector<JsNameEntry> entries_;
};

}  // namespace vesk
