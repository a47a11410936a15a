// Numbers the distinct names of one program densely, in order of first
// appearance, so that per-name state can live in plain arrays.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "vesk_support/large_blocks.h"
#include "vesk_support/word_loads.h"

namespace vesk {

/// Open addressing with linear probing over 4-byte slots that hold a name's
/// number and a tag of its hash; the names themselves lie in a table by
/// number: up to 8 bytes inline, else a view of their first spelling. The
/// slots take a quarter of what slots holding the names would, so the table
/// of a large program stays longer within reach of the caches, and names
/// are numbered in order of first appearance, so the name table is read near
/// where it was last written. The tag keeps a probe from reading a name that
/// merely shares the slot's neighbourhood. Names are views that must
/// outlive the interner.
class JsNameInterner {
  static_assert(std::endian::native == std::endian::little, "names are packed from little-endian loads");

 public:
  JsNameInterner() { slots_.resize(kMinSlots); }

  /// The number of `name`, given the next free number when new.
  uint32_t intern(std::string_view name) { return intern(name, hash_of(name)); }

  /// The same, with `hash` = hash_of(name).
  [[gnu::always_inline]] uint32_t intern(std::string_view name, uint32_t hash) {
    const uint32_t size = static_cast<uint32_t>(name.size());
    const bool inline_name = size <= 8;
    const uint64_t key = inline_name ? pack(name.data(), size) : reinterpret_cast<uintptr_t>(name.data());
    const uint32_t tag = hash & tag_mask_;
    const size_t mask = slots_.size() - 1;
    size_t index = hash & mask;
    for (;; index = (index + 1) & mask) {
      const uint32_t slot = slots_[index];
      if (slot == 0) break;
      if ((slot & tag_mask_) != tag) continue;
      const uint32_t id = (slot & ~tag_mask_) - 1;
      const Name& known = names_[id];
      if (known.size != size) continue;
      if (inline_name ? known.key == key
                      : std::memcmp(reinterpret_cast<const char*>(known.key), name.data(), size) == 0)
        return id;
    }
    return add(index, key, size, hash);
  }

  /// Forgets every name and makes room for `count` names without growing:
  /// a table of at least twice `count` slots, in memory already held where
  /// it is large enough.
  void reset(size_t count) {
    size_t size = kMinSlots;
    while (size < count * 2) size *= 2;
    slots_.assign(size, 0);
    names_.clear();
    names_.reserve(count);
    tag_mask_ = kTagBits;
  }

  /// The memory the tables hold.
  size_t bytes() const { return slots_.capacity() * sizeof(uint32_t) + names_.capacity() * sizeof(Name); }

  /// How many distinct names have been numbered.
  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }

  /// Eight bytes at a time, multiply and fold; identifiers are short. A name
  /// of at most 8 bytes hashes its packed form.
  static uint32_t hash_of(std::string_view name) {
    const char* data = name.data();
    size_t size = name.size();
    if (size <= 8) return mix(pack(data, size) ^ size * kMul);
    uint64_t hash = size * kMul;
    while (size >= 8) {
      hash = (hash ^ load_word(data)) * kMul;
      hash ^= hash >> 29;
      data += 8;
      size -= 8;
    }
    if (size > 0) hash = (hash ^ pack(data, size)) * kMul;
    return mix(hash);
  }

 private:
  struct Name {
    uint64_t key = 0;   // the name's bytes, zero-padded, when at most 8; else the address of its first spelling
    uint32_t size = 0;  // the name's length in bytes
    uint32_t hash = 0;  // hash_of(name), for growing
  };

  // A slot holds number + 1 in its low bits (0: empty) and, while the
  // numbers leave room, the hash's top byte as a tag.
  static constexpr uint32_t kTagBits = 0xFF000000u;
  static constexpr uint32_t kIdBits = 0x00FFFFFFu;
  static constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  static constexpr size_t kMinSlots = 64;

  static uint32_t mix(uint64_t hash) {
    hash *= kMul;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    return static_cast<uint32_t>(hash);
  }

  /// The `size` (at most 8) bytes at `data`, zero-padded, in at most two
  /// loads (they may overlap), so that no byte-wise copy stalls the load
  /// that reads them back and nothing past the name is read.
  static uint64_t pack(const char* data, size_t size) { return head_word(data, size); }

  // Numbers a new name whose probe ended at the empty slot `index`.
  uint32_t add(size_t index, uint64_t key, uint32_t size, uint32_t hash) {
    const uint32_t id = static_cast<uint32_t>(names_.size());
    names_.push_back({key, size, hash});
    if (names_.size() * 2 > slots_.size() || (tag_mask_ != 0 && names_.size() >= kIdBits)) {
      grow();
      const size_t mask = slots_.size() - 1;
      index = hash & mask;
      while (slots_[index] != 0) index = (index + 1) & mask;
    }
    slots_[index] = (hash & tag_mask_) | (id + 1);
    return id;
  }

  // Doubles the slots when they are half full, and drops the tags once the
  // numbers need their bits; then places every name again.
  void grow() {
    if (names_.size() * 2 > slots_.size()) slots_.resize(slots_.size() * 2);
    if (names_.size() >= kIdBits) tag_mask_ = 0;
    std::fill(slots_.begin(), slots_.end(), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < names_.size(); ++id) {
      size_t index = names_[id].hash & mask;
      while (slots_[index] != 0) index = (index + 1) & mask;
      slots_[index] = (names_[id].hash & tag_mask_) | (id + 1);
    }
  }

  LargeVector<uint32_t> slots_;
  LargeVector<Name> names_;       // by number
  uint32_t tag_mask_ = kTagBits;  // 0 once the numbers need every bit
};

}  // namespace vesk
