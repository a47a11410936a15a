// A per-thread cache of freed node blocks of the small sizes a boxed node
// takes, so that a tree built right after another was released (the common
// pattern of formatting one expression after another) reuses its memory
// without a trip through the general allocator.
#pragma once

#include <cstddef>
#include <new>

namespace vesk::detail {

/// The block sizes the cache keeps: multiples of 16 bytes up to 128.
inline constexpr size_t kCachedBlockGranule = 16;
inline constexpr size_t kCachedBlockMax = 128;

/// Whether blocks holding a T go through the cache. Only sizes the cache
/// keeps exactly, so a block is always requested at the size of its value.
template <class T>
inline constexpr bool kCachedBlock =
    sizeof(T) % kCachedBlockGranule == 0 && sizeof(T) <= kCachedBlockMax && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;

/// Returns a block of `size` bytes to the general allocator, telling it the
/// size where the compiler offers sized deallocation (clang leaves it off
/// unless asked).
inline void free_sized_block(void* block, [[maybe_unused]] size_t size) noexcept {
#if defined(__cpp_sized_deallocation)
  ::operator delete(block, size);
#else
  ::operator delete(block);
#endif
}

/// A block of `size` bytes (a size for which `kCachedBlock` holds): a cached
/// one when this thread has one, else a fresh one from `operator new`.
void* take_cached_block(size_t size);

/// Gives back a block taken with `take_cached_block(size)`, whose value is
/// already destroyed. Each size keeps at most a few hundred blocks per
/// thread; beyond that, and once the thread's cache is gone (at thread exit),
/// the block goes back to `operator delete`. Never throws.
void give_cached_block(void* block, size_t size) noexcept;

}  // namespace vesk::detail
