// Numbers the distinct names of one program densely, in order of first
// appearance, so that per-name state can live in plain arrays.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vesk {

/// Open addressing with linear probing over 8-byte slots (hash and number),
/// so that a table of 200,000 names takes 4 MB. A hit compares the text once,
/// against the name's first spelling, which lies close to the names that
/// came in beside it. A caller that knows the names to come hashes them
/// ahead and prefetches their slots, so that a table larger than the cache
/// costs no stall per name. Names are views that must outlive the interner.
class JsNameInterner {
 public:
  JsNameInterner() { slots_.resize(1024); }

  /// The number of `name`, given the next free number when new.
  uint32_t intern(std::string_view name) { return intern(name, hash_of(name)); }

  /// The same, with `hash` = hash_of(name).
  uint32_t intern(std::string_view name, uint32_t hash) {
    size_t mask = slots_.size() - 1;
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
      const uint64_t slot = slots_[index];
      if (slot == 0) break;
      if (static_cast<uint32_t>(slot >> 32) == hash) {
        const uint32_t id = static_cast<uint32_t>(slot) - 1;
        if (names_[id] == name) return id;
      }
    }
    const uint32_t id = static_cast<uint32_t>(names_.size());
    names_.push_back(name);
    if (names_.size() * 2 > slots_.size()) {
      grow();
      mask = slots_.size() - 1;
    }
    size_t index = hash & mask;
    while (slots_[index] != 0) index = (index + 1) & mask;
    slots_[index] = (static_cast<uint64_t>(hash) << 32) | (id + 1);
    return id;
  }

  /// Room for `count` names without growing: a table of at least twice
  /// `count` slots, allocated before any name is in.
  void reserve(size_t count) {
    size_t size = slots_.size();
    while (size < count * 2) size *= 2;
    if (names_.empty() && size > slots_.size()) slots_.assign(size, 0);
    names_.reserve(count);
  }

  /// Starts loading the slot where a name of `hash` is looked up.
  void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  /// How many distinct names have been numbered.
  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }
  /// The first spelling of name number `id`.
  std::string_view name(uint32_t id) const { return names_[id]; }

  /// Eight bytes at a time, multiply and fold; identifiers are short.
  static uint32_t hash_of(std::string_view name) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* data = name.data();
    size_t size = name.size();
    uint64_t hash = size * kMul;
    while (size >= 8) {
      uint64_t word;
      std::memcpy(&word, data, 8);
      hash = (hash ^ word) * kMul;
      hash ^= hash >> 29;
      data += 8;
      size -= 8;
    }
    // The last 1 to 7 bytes in at most two loads (they may overlap), so
    // that no byte-wise copy stalls the load that reads it back.
    if (size >= 4) {
      uint32_t low, high;
      std::memcpy(&low, data, 4);
      std::memcpy(&high, data + size - 4, 4);
      hash = (hash ^ (low | static_cast<uint64_t>(high) << 32)) * kMul;
    } else if (size > 0) {
      const uint64_t word = static_cast<uint8_t>(data[0]) | static_cast<uint64_t>(static_cast<uint8_t>(data[size / 2])) << 8 |
                            static_cast<uint64_t>(static_cast<uint8_t>(data[size - 1])) << 16;
      hash = (hash ^ word) * kMul;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    return static_cast<uint32_t>(hash);
  }

 private:
  void grow() {
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t index = static_cast<uint32_t>(slot >> 32) & mask;
      while (slots_[index] != 0) index = (index + 1) & mask;
      slots_[index] = slot;
    }
  }

  std::vector<uint64_t> slots_;  // 0 empty, else hash << 32 | (number + 1)
  std::vector<std::string_view> names_;
};

}  // namespace vesk
