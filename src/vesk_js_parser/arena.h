// The arena of one parse: nodes, node lists and decoded texts, released
// together when the arena goes.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_support/large_blocks.h"

namespace vesk {

/// A bump allocator over growing chunks. Only trivially destructible values
/// live here: nothing is destroyed one by one. Movable, not copyable.
///
/// Chunks double from 16 KB up to 4 MB; from 2 MB on they are large blocks,
/// kept by the thread for the next parse (see large_blocks.h), so that a
/// large tree is written into memory already mapped.
class JsArena {
 public:
  JsArena() = default;
  JsArena(JsArena&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        current_(std::exchange(other.current_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)),
        used_(std::exchange(other.used_, 0)),
        reserved_(std::exchange(other.reserved_, 0)) {
    other.chunks_.clear();
  }
  JsArena& operator=(JsArena&& other) noexcept {
    if (this != &other) {
      release();
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      current_ = std::exchange(other.current_, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
      used_ = std::exchange(other.used_, 0);
      reserved_ = std::exchange(other.reserved_, 0);
    }
    return *this;
  }
  JsArena(const JsArena&) = delete;
  JsArena& operator=(const JsArena&) = delete;
  ~JsArena() { release(); }

  /// `bytes` bytes aligned to `align` (a power of two up to 16).
  void* allocate(size_t bytes, size_t align) {
    size_t offset = (used_ + align - 1) & ~(align - 1);
    if (offset + bytes > capacity_) {
      grow(bytes + align);
      offset = (used_ + align - 1) & ~(align - 1);
    }
    used_ = offset + bytes;
    return current_ + offset;
  }

  /// A new value-initialised T.
  template <class T>
  T* make() {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{};
  }

  /// An array of `count` copies of `values`.
  template <class T>
  T* copy_array(const T* values, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (count == 0) return nullptr;
    T* out = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    std::memcpy(out, values, sizeof(T) * count);
    return out;
  }

  /// A copy of `text` that lives as long as the arena.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* out = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
  }

  /// Test observer: the bytes taken from the system so far, so that tests
  /// see what an arena holds and that a moved-from one holds nothing.
  size_t reserved_bytes() const { return reserved_; }

 private:
  struct Chunk {
    char* data;
    size_t size;
  };

  void grow(size_t at_least) {
    size_t size = chunks_.empty() ? 16 * 1024 : capacity_ * 2;
    // Past the small chunks, a whole unit: a kept one costs nothing.
    if (kUseLargeBlocks && size > kLargestSmallChunk && size < kLargeBlockUnit) size = kLargeBlockUnit;
    if (size > kLargestChunk) size = kLargestChunk;
    if (size < at_least) size = at_least;
    if (is_large(size)) size = large_block_size(size);
    chunks_.reserve(chunks_.size() + 1);
    char* data = is_large(size) ? static_cast<char*>(allocate_large_block(size)) : new char[size];
    chunks_.push_back({data, size});
    current_ = data;
    capacity_ = size;
    used_ = 0;
    reserved_ += size;
  }

  void release() noexcept {
    for (const Chunk& chunk : chunks_) {
      if (is_large(chunk.size)) {
        free_large_block(chunk.data, chunk.size);
      } else {
        delete[] chunk.data;
      }
    }
    chunks_.clear();
  }

  static constexpr bool is_large(size_t size) { return kUseLargeBlocks && size >= kLargeBlockUnit; }

  static constexpr size_t kLargestSmallChunk = size_t{128} << 10;
  static constexpr size_t kLargestChunk = size_t{4} << 20;

  std::vector<Chunk> chunks_;
  char* current_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t reserved_ = 0;
};

}  // namespace vesk
