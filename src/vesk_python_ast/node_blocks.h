// Blocks of syntax-tree nodes and lists, cut one after another from large
// per-thread chunks.
//
// A parse makes many small blocks (a boxed child, a list's elements) that live
// and die together. Taking them in order from a chunk costs a pointer bump,
// keeps a tree's nodes close in memory (a walk over the tree reads them nearly
// in order) and makes the addresses of one tree's nodes fit in few bits.
//
// Every chunk counts its live blocks: a chunk goes back to the allocator when
// its last block is freed, on any thread, once its thread has moved on to a
// new chunk. A thread's current chunk whose blocks are all freed on that
// thread is reused from its start, so formatting one expression after another
// keeps working in the same memory. A single long-lived block keeps its whole
// chunk alive.
#pragma once

#include <cstddef>
#include <new>

#include "vesk_support/sanitizer.h"

namespace vesk::detail {

/// The size and alignment of a chunk; a block's chunk is found by its address.
inline constexpr size_t kNodeChunkBytes = size_t{64} * 1024;
/// Blocks are placed at multiples of this.
inline constexpr size_t kNodeBlockAlign = 8;
/// Larger blocks come from `operator new` one by one.
inline constexpr size_t kNodeBlockMax = 1024;

/// Whether chunks are in use: not under AddressSanitizer, so that a use after
/// release is still reported (every block then goes through `operator new`).
inline constexpr bool kNodeChunksEnabled = !vesk::kAddressSanitizer;

/// Whether a block of `size` bytes comes from a chunk.
constexpr bool is_chunk_block_size(size_t size) { return kNodeChunksEnabled && size <= kNodeBlockMax; }

/// Whether a boxed T is placed in a chunk.
template <class T>
inline constexpr bool kChunkBlock = alignof(T) <= kNodeBlockAlign && is_chunk_block_size(sizeof(T));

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

/// A block of `size` bytes (1 ≤ size ≤ `kNodeBlockMax`) aligned to 8, cut from
/// this thread's current chunk; a new chunk comes from `operator new` when the
/// current one is full.
void* take_chunk_block(size_t size);

/// Gives back a block of `take_chunk_block`, from any thread, whose value is
/// already destroyed. Never throws.
void give_chunk_block(void* block) noexcept;

/// A block of `size` bytes for a tree node or list: from a chunk when the
/// size allows, else from `operator new`.
inline void* take_node_block(size_t size) {
  return is_chunk_block_size(size) ? take_chunk_block(size) : ::operator new(size);
}

/// Gives back a block of `take_node_block(size)`.
inline void give_node_block(void* block, size_t size) noexcept {
  if (is_chunk_block_size(size)) {
    give_chunk_block(block);
  } else {
    free_sized_block(block, size);
  }
}

}  // namespace vesk::detail
