// A memory resource whose large chunks are large blocks, for arenas that a
// thread fills again and again.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <new>

#include "vesk_support/large_blocks.h"

namespace vesk {

/// Chunks for an arena (a `std::pmr::monotonic_buffer_resource` upstream):
/// requests of kLargeRequestBytes or more with an alignment a large block
/// has are large blocks, which a thread keeps for its next arena instead of
/// having their pages mapped and zeroed again; the rest come from `new`.
/// Holds no state: equal only to itself, as an upstream must be to free
/// what it gave.
class LargeBlockResource final : public std::pmr::memory_resource {
 private:
  static bool is_large(size_t bytes, size_t alignment) {
    return kUseLargeBlocks && bytes >= kLargeRequestBytes && alignment <= kLargeBlockUnit;
  }
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (is_large(bytes, alignment)) return allocate_large_block(bytes);
    return ::operator new(bytes, std::align_val_t(alignment));
  }
  void do_deallocate(void* block, size_t bytes, size_t alignment) override {
    if (is_large(bytes, alignment)) {
      free_large_block(block, bytes);
    } else {
      ::operator delete(block, std::align_val_t(alignment));
    }
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace vesk
