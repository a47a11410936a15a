// Memory for large blocks (arena chunks, big tables): mapped straight from
// the system in whole units of 2 MB, each block on a unit's boundary.
//
// The blocks ask for no transparent huge pages. A huge page is cleared whole
// at its first touch, and in a virtual machine whose host takes back the
// guest's free memory the host must back all of it at once: there the first
// compile of a catalog in a process took 0.8 s instead of 0.2 s. Where the
// system gives huge pages to all memory, a block fills whole ones.
//
// A thread keeps the blocks it frees, up to kKeptLargeBytes, and hands them
// out again to requests of the same size: a program that parses file after
// file writes into memory already mapped instead of having each page mapped
// and zeroed afresh.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "vesk_support/sanitizer.h"

namespace vesk {

/// Every large block is a whole number of these bytes, aligned to it.
inline constexpr size_t kLargeBlockUnit = size_t{2} << 20;
/// Requests of at least this many bytes get large blocks (see
/// `LargeBlockAllocator`).
inline constexpr size_t kLargeRequestBytes = size_t{1} << 20;
/// The most a thread keeps of the large blocks it freed.
inline constexpr size_t kKeptLargeBytes = size_t{64} << 20;

/// The size a large block of `bytes` bytes really has: a whole number of
/// units.
constexpr size_t large_block_size(size_t bytes) {
  return bytes == 0 ? kLargeBlockUnit : (bytes + kLargeBlockUnit - 1) & ~(kLargeBlockUnit - 1);
}

/// A block of `large_block_size(bytes)` bytes, 2 MB-aligned; a kept one
/// (with what it last held) or freshly mapped (zeroed). Throws
/// std::bad_alloc when the system has no memory left, as `new` does.
void* allocate_large_block(size_t bytes);

/// Gives back a block of `allocate_large_block(bytes)`: kept by the thread
/// while its kept blocks stay within kKeptLargeBytes, else unmapped.
void free_large_block(void* block, size_t bytes) noexcept;

/// Test observer: the bytes of freed blocks the calling thread keeps, so
/// that tests see the cap of kKeptLargeBytes hold.
size_t kept_large_bytes() noexcept;

/// Whether large blocks are used at all: with AddressSanitizer every request
/// goes to `new`, whose blocks it guards.
inline constexpr bool kUseLargeBlocks = !kAddressSanitizer;

/// A standard allocator whose requests of kLargeRequestBytes or more are
/// large blocks; smaller ones come from `new`.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = count * sizeof(T);
    if (kUseLargeBlocks && bytes >= kLargeRequestBytes) return static_cast<T*>(allocate_large_block(bytes));
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* values, size_t count) noexcept {
    const size_t bytes = count * sizeof(T);
    if (kUseLargeBlocks && bytes >= kLargeRequestBytes) {
      free_large_block(values, bytes);
    } else {
      std::allocator<T>().deallocate(values, count);
    }
  }

  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

/// A vector whose storage, once large, is a large block.
template <class T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

}  // namespace vesk
