// Numbers the distinct names of one program densely, in order of first
// appearance, so that per-name state can live in plain arrays.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vesk {

/// Open addressing with linear probing over 16-byte slots that hold the name
/// itself: up to 8 bytes inline, else a view of its first spelling. A name
/// of at most 8 bytes (nearly every identifier) is found by reading its slot
/// alone, with no second load that could miss the cache; a longer one
/// compares its text once. A caller that knows the names to come hashes
/// them ahead and prefetches their slots, so that a table larger than the
/// cache costs no stall per name. Names are views that must outlive the
/// interner.
class JsNameInterner {
  static_assert(std::endian::native == std::endian::little, "names are packed from little-endian loads");

 public:
  JsNameInterner() { slots_.resize(kMinSlots); }

  /// The number of `name`, given the next free number when new.
  uint32_t intern(std::string_view name) { return intern(name, hash_of(name)); }

  /// The same, with `hash` = hash_of(name).
  uint32_t intern(std::string_view name, uint32_t hash) {
    const uint32_t size = static_cast<uint32_t>(name.size());
    const bool inline_name = size <= 8;
    const uint64_t key = inline_name ? pack(name.data(), size) : reinterpret_cast<uintptr_t>(name.data());
    size_t mask = slots_.size() - 1;
    size_t index = hash & mask;
    for (;; index = (index + 1) & mask) {
      const Slot& slot = slots_[index];
      if (slot.id == 0) break;
      if (slot.size != size) continue;
      if (inline_name ? slot.key == key
                      : std::memcmp(reinterpret_cast<const char*>(slot.key), name.data(), size) == 0)
        return slot.id - 1;
    }
    const uint32_t id = count_++;
    if (static_cast<size_t>(count_) * 2 > slots_.size()) {
      grow();
      mask = slots_.size() - 1;
      index = hash & mask;
      while (slots_[index].id != 0) index = (index + 1) & mask;
    }
    slots_[index] = {key, size, id + 1};
    return id;
  }

  /// Forgets every name and makes room for `count` names without growing:
  /// a table of at least twice `count` slots, in memory already held where
  /// it is large enough.
  void reset(size_t count) {
    size_t size = kMinSlots;
    while (size < count * 2) size *= 2;
    slots_.assign(size, Slot{});
    count_ = 0;
  }

  /// The memory the table holds.
  size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

  /// Starts loading the slot where a name of `hash` is looked up.
  void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  /// How many distinct names have been numbered.
  uint32_t size() const { return count_; }

  /// Eight bytes at a time, multiply and fold; identifiers are short. A name
  /// of at most 8 bytes hashes its packed form.
  static uint32_t hash_of(std::string_view name) {
    const char* data = name.data();
    size_t size = name.size();
    if (size <= 8) return mix(pack(data, size) ^ size * kMul);
    uint64_t hash = size * kMul;
    while (size >= 8) {
      uint64_t word;
      std::memcpy(&word, data, 8);
      hash = (hash ^ word) * kMul;
      hash ^= hash >> 29;
      data += 8;
      size -= 8;
    }
    if (size > 0) hash = (hash ^ pack(data, size)) * kMul;
    return mix(hash);
  }

 private:
  struct Slot {
    uint64_t key = 0;   // the name's bytes, zero-padded, when at most 8; else the address of its first spelling
    uint32_t size = 0;  // the name's length in bytes
    uint32_t id = 0;    // 0 empty, else number + 1
  };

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
  static uint64_t pack(const char* data, size_t size) {
    if (size >= 4) {
      if (size == 8) {
        uint64_t word;
        std::memcpy(&word, data, 8);
        return word;
      }
      uint32_t low, high;
      std::memcpy(&low, data, 4);
      std::memcpy(&high, data + size - 4, 4);
      return low | static_cast<uint64_t>(high) << (8 * (size - 4));
    }
    if (size == 0) return 0;
    return static_cast<uint64_t>(static_cast<uint8_t>(data[0])) |
           static_cast<uint64_t>(static_cast<uint8_t>(data[size / 2])) << (8 * (size / 2)) |
           static_cast<uint64_t>(static_cast<uint8_t>(data[size - 1])) << (8 * (size - 1));
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == 0) continue;
      const uint32_t hash = slot.size <= 8 ? mix(slot.key ^ slot.size * kMul)
                                           : hash_of({reinterpret_cast<const char*>(slot.key), slot.size});
      size_t index = hash & mask;
      while (slots_[index].id != 0) index = (index + 1) & mask;
      slots_[index] = slot;
    }
  }

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
};

}  // namespace vesk
