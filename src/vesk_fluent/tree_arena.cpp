// TreeArena: chunks, the chunks a thread keeps, blocks of their own.
#include "vesk_fluent/tree_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "vesk_support/sanitizer.h"
#include "vesk_support/thread_kept.h"

namespace vesk::fluent {
namespace {

// The chunks a thread keeps, given back to the allocator when the thread
// ends.
struct KeptChunks {
  void* chunk[TreeArena::kKeptChunks];
  size_t count = 0;

  KeptChunks() = default;
  KeptChunks(const KeptChunks&) = delete;
  KeptChunks& operator=(const KeptChunks&) = delete;
  ~KeptChunks() {
    for (size_t i = 0; i < count; ++i) ::operator delete(chunk[i]);
  }
};

void* take_chunk() {
  if (const ThreadKept<KeptChunks>::Lease kept = ThreadKept<KeptChunks>::lend(); kept && kept->count > 0)
    return kept->chunk[--kept->count];
  return ::operator new(TreeArena::kChunkBytes);
}

void give_back_chunk(void* chunk) {
  // A thread keeps at most kKeptChunks; once it has ended its kept chunks,
  // chunks go back to the allocator at once.
  if (const ThreadKept<KeptChunks>::Lease kept = ThreadKept<KeptChunks>::lend();
      kept && kept->count < TreeArena::kKeptChunks) {
    kept->chunk[kept->count++] = chunk;
    return;
  }
  ::operator delete(chunk);
}

}  // namespace

TreeArena::TreeArena(size_t first_chunk_bytes) {
  while (chunk_bytes_ / 2 >= std::max(first_chunk_bytes, kSmallestChunk)) chunk_bytes_ /= 2;
}

TreeArena::~TreeArena() {
  for (void* chunk : chunks_) give_back_chunk(chunk);
  for (const Block& block : blocks_) ::operator delete(block.data, std::align_val_t(block.alignment));
  ::operator delete(first_chunk_);
}

void* TreeArena::do_allocate(size_t bytes, size_t alignment) {
  // Alignments are powers of two: the padding is a mask, not a division.
  const size_t pad = (0 - reinterpret_cast<uintptr_t>(next_)) & (alignment - 1);
  if (pad + bytes > left_) [[unlikely]] return allocate_beyond_chunk(bytes, alignment);
  void* out = next_ + pad;
  next_ += pad + bytes;
  left_ -= pad + bytes;
  return out;
}

void* TreeArena::allocate_beyond_chunk(size_t bytes, size_t alignment) {
  // Under AddressSanitizer no chunk is ever cut (left_ stays 0).
  if (kAddressSanitizer || bytes > kLargestShared || alignment > alignof(std::max_align_t)) {
    const size_t block_alignment = std::max(alignment, alignof(std::max_align_t));
    void* data = ::operator new(bytes, std::align_val_t(block_alignment));
    blocks_.push_back(Block{data, bytes, block_alignment});
    return data;
  }
  size_t chunk = kChunkBytes;
  if (chunk_bytes_ < kChunkBytes) {
    // A small chunk, doubled until the request fits (it does by kChunkBytes).
    chunk = chunk_bytes_;
    while (chunk < bytes) chunk *= 2;
    chunk_bytes_ = std::min(2 * chunk, kChunkBytes);
  }
  if (chunk < kChunkBytes && first_chunk_ == nullptr) {
    // The first chunk of a small tree, often its only one.
    next_ = static_cast<char*>(::operator new(chunk));
    first_chunk_ = next_;
  } else if (chunk < kChunkBytes) {
    constexpr size_t kAlignment = alignof(std::max_align_t);
    blocks_.reserve(blocks_.size() + 1);  // so that the chunk is never lost
    next_ = static_cast<char*>(::operator new(chunk, std::align_val_t(kAlignment)));
    blocks_.push_back(Block{next_, chunk, kAlignment});
  } else {
    chunks_.reserve(chunks_.size() + 1);  // so that the chunk is never lost
    next_ = static_cast<char*>(take_chunk());
    chunks_.push_back(next_);
  }
  // A new chunk starts at the default alignment, which the request needs
  // no more than.
  void* out = next_;
  next_ += bytes;
  left_ = chunk - bytes;
  return out;
}

}  // namespace vesk::fluent
