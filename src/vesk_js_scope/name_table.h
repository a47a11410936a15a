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

/// Open addressing with linear probing; each slot holds its key's hash,
/// scope and name beside the entry, so a lookup touches one slot and the
/// name's text. A reference from `entry` lasts until the next `entry` or
/// `reserve` (the table may grow). Names are views that must outlive the
/// table.
class JsNameTable {
 public:
  JsNameTable() { slots_.resize(64); }

  /// Room for `count` keys without growing.
  void reserve(size_t count) {
    size_t size = slots_.size();
    while (size < count * 2) size *= 2;
    if (size > slots_.size()) rehash(size);
  }

  /// The entry of (scope, name), added empty when missing.
  JsNameEntry& entry(uint32_t scope, std::string_view name) {
    if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    const uint32_t hash = hash_of(name);
    Slot& slot = slots_[probe(scope, name, hash)];
    if (!slot.used) {
      slot = {name.data(), static_cast<uint32_t>(name.size()), hash, scope, true, {}};
      ++used_;
    }
    return slot.entry;
  }

  /// The entry of (scope, name), or null.
  const JsNameEntry* find(uint32_t scope, std::string_view name) const {
    const Slot& slot = slots_[probe(scope, name, hash_of(name))];
    return slot.used ? &slot.entry : nullptr;
  }

 private:
  // 32 bytes: the name as pointer and length, so that two slots share a
  // cache line more often than not.
  struct Slot {
    const char* name_data = nullptr;
    uint32_t name_size = 0;
    uint32_t hash = 0;
    uint32_t scope = 0;
    bool used = false;
    JsNameEntry entry;

    std::string_view name() const { return {name_data, name_size}; }
  };

  static uint32_t hash_of(std::string_view name) {
    const uint64_t full = std::hash<std::string_view>{}(name);
    return static_cast<uint32_t>(full ^ (full >> 32));
  }

  static size_t start(uint32_t hash, uint32_t scope, size_t mask) {
    return (hash ^ (static_cast<uint64_t>(scope) * 0x9E3779B97F4A7C15ull >> 16)) & mask;
  }

  // The slot holding (scope, name), or the empty slot where it would go.
  size_t probe(uint32_t scope, std::string_view name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t index = start(hash, scope, mask);; index = (index + 1) & mask) {
      const Slot& slot = slots_[index];
      if (!slot.used) return index;
      if (slot.hash == hash && slot.scope == scope && slot.name() == name) return index;
    }
  }

  void rehash(size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t index = start(slot.hash, slot.scope, mask);
      while (slots_[index].used) index = (index + 1) & mask;
      slots_[index] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace vesk
