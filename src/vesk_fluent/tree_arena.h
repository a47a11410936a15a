// TreeArena: the memory resource one parse's tree is cut from.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace vesk::fluent {

/// Cuts requests in order from 64 KB chunks and frees nothing until it is
/// destroyed, when every chunk goes back at once. An arena told that its
/// tree is small starts with a smaller chunk and doubles each next one up
/// to 64 KB, so that the trees of many small sources share pages instead
/// of each touching a chunk of its own. A thread keeps up to
/// kKeptChunks of the chunks its arenas give back and hands them to its next
/// arenas, so that parsing file after file writes into memory already mapped
/// instead of having it mapped and zeroed afresh. A request too large to
/// share a chunk gets a block of its own, as does every request under
/// AddressSanitizer, which guards each. Not thread-safe: one parse fills an
/// arena; readers only read the tree.
class TreeArena final : public std::pmr::memory_resource {
 public:
  TreeArena() = default;
  /// An arena whose first chunk has `first_chunk_bytes` (at least
  /// kSmallestChunk, at most kChunkBytes, rounded up to a power of two).
  explicit TreeArena(size_t first_chunk_bytes);
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;
  ~TreeArena() override;

  /// Bytes of a chunk.
  static constexpr size_t kChunkBytes = size_t{64} << 10;
  /// The smallest first chunk.
  static constexpr size_t kSmallestChunk = size_t{1} << 9;
  /// Larger requests get blocks of their own.
  static constexpr size_t kLargestShared = kChunkBytes / 4;
  /// The most chunks a thread keeps (64 MB).
  static constexpr size_t kKeptChunks = 1024;

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  // do_allocate when the current chunk lacks room: a new chunk, or a block
  // of its own. Out of line, so that the common request costs a few
  // instructions.
  [[gnu::noinline]] void* allocate_beyond_chunk(size_t bytes, size_t alignment);
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  struct Block {
    void* data;
    size_t bytes;
    size_t alignment;
  };
  std::vector<void*> chunks_;  // kChunkBytes each, at the default alignment
  std::vector<Block> blocks_;  // blocks of their own, and chunks under kChunkBytes after the first
  void* first_chunk_ = nullptr;  // the first chunk under kChunkBytes, at the default alignment
  size_t chunk_bytes_ = kChunkBytes;  // of the next chunk: doubles from the first up to kChunkBytes
  char* next_ = nullptr;       // the free part of the current chunk
  size_t left_ = 0;
};

}  // namespace vesk::fluent
