// Memory for large blocks (arena chunks, big tables): mapped straight from
// the system on 2 MB boundaries and offered to the kernel as huge pages, so
// that a pass over tens of megabytes takes one TLB entry and one page fault
// per 2 MB instead of one per 4 KB. Where the system grants no huge pages the
// blocks are plain mapped memory.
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

/// The size of a huge page, and the alignment of every large block.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;
/// Requests of at least this many bytes get large blocks (see
/// `LargeBlockAllocator`).
inline constexpr size_t kLargeRequestBytes = size_t{1} << 20;
/// The most a thread keeps of the large blocks it freed.
inline constexpr size_t kKeptLargeBytes = size_t{64} << 20;

/// The size a large block of `bytes` bytes really has: a whole number of
/// huge pages.
constexpr size_t large_block_size(size_t bytes) {
  return bytes == 0 ? kLargePageBytes : (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

/// A block of `large_block_size(bytes)` bytes, 2 MB-aligned; a kept one
/// (with what it last held) or freshly mapped (zeroed). Throws
/// std::bad_alloc when the system has no memory left, as `new` does.
void* allocate_large_block(size_t bytes);

/// Gives back a block of `allocate_large_block(bytes)`: kept by the thread
/// while its kept blocks stay within kKeptLargeBytes, else unmapped.
void free_large_block(void* block, size_t bytes) noexcept;

/// Bytes of freed blocks the calling thread keeps.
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
