// The arena of one parse: nodes, node lists and decoded texts, released
// together when the arena goes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vesk {

/// A bump allocator over growing chunks. Only trivially destructible values
/// live here: nothing is destroyed one by one. Movable, not copyable.
class JsArena {
 public:
  JsArena() = default;
  JsArena(JsArena&&) noexcept = default;
  JsArena& operator=(JsArena&&) noexcept = default;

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

  /// Bytes taken from the system so far.
  size_t reserved_bytes() const { return reserved_; }

 private:
  void grow(size_t at_least) {
    size_t size = chunks_.empty() ? 16 * 1024 : capacity_ * 2;
    if (size > 4 * 1024 * 1024) size = 4 * 1024 * 1024;
    if (size < at_least) size = at_least;
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    current_ = reinterpret_cast<char*>(chunks_.back().get());
    capacity_ = size;
    used_ = 0;
    reserved_ += size;
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  char* current_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t reserved_ = 0;
};

}  // namespace vesk
