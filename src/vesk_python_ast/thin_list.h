// ThinList<T>: an owned list held through one pointer.
//
// The pointer addresses one heap block holding the length, the capacity and
// the elements in place (a small one cut from a node chunk, see
// node_blocks.h), so a list of n expressions is a single allocation
// and a list field costs 8 bytes in its record. Every empty list points at one
// shared static header: making or moving an empty list allocates nothing and
// releasing it frees nothing. Releasing a block goes through `release_block`,
// so lists nested to any depth are freed in a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "vesk_python_ast/node_blocks.h"
#include "vesk_python_ast/release.h"
#include "vesk_support/stop.h"

namespace vesk {

namespace detail {

/// The block header; the elements follow it.
struct alignas(8) ListHeader {
  uint32_t size;
  uint32_t capacity;
};

/// The header of every empty list. Never written, never freed.
inline constinit ListHeader g_empty_list_header{0, 0};

}  // namespace detail

/// An ordered, owned sequence of T (move-only). Elements are stored in place
/// and must be aligned to at most 8 bytes. Growth doubles the capacity; a
/// size past 2^32 - 1 elements stops with "capacity overflow".
template <class T>
class ThinList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  ThinList() noexcept = default;
  ThinList(ThinList&& other) noexcept : header_(std::exchange(other.header_, empty_header())) {}
  ThinList& operator=(ThinList&& other) noexcept {
    if (this != &other) {
      detail::ListHeader* old = std::exchange(header_, std::exchange(other.header_, empty_header()));
      release(old);
    }
    return *this;
  }
  ThinList(const ThinList&) = delete;
  ThinList& operator=(const ThinList&) = delete;
  ~ThinList() { release(header_); }

  /// A list holding `values`, in order, in one allocation.
  template <class... U>
  static ThinList of(U&&... values) {
    ThinList list;
    list.reserve(static_cast<uint32_t>(sizeof...(U)));
    (list.emplace_back(std::forward<U>(values)), ...);
    return list;
  }

  uint32_t size() const { return header_->size; }
  bool empty() const { return header_->size == 0; }
  uint32_t capacity() const { return header_->capacity; }

  T* data() { return reinterpret_cast<T*>(header_ + 1); }
  const T* data() const { return reinterpret_cast<const T*>(header_ + 1); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](uint32_t i) { return data()[i]; }
  const T& operator[](uint32_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }
  /// The last element, or null when the list is empty.
  const T* last() const { return empty() ? nullptr : &back(); }
  std::span<T> span() { return {data(), size()}; }
  std::span<const T> span() const { return {data(), size()}; }

  /// Makes room for `capacity` elements in total.
  void reserve(uint32_t capacity) {
    if (capacity > header_->capacity) grow_to(capacity);
  }

  /// Gives back the room beyond the current size (an empty list returns to
  /// the shared empty header).
  void shrink_to_fit() {
    if (header_->size == header_->capacity) return;
    if (header_->size == 0) {
      release(std::exchange(header_, empty_header()));
      return;
    }
    grow_to(header_->size);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (header_->size == header_->capacity) grow_to(next_capacity());
    T* slot = data() + header_->size;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++header_->size;
    return *slot;
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  /// Test observer: the shared header of all empty lists, so that tests see
  /// that an empty list allocates nothing.
  static const void* shared_empty_header() { return &detail::g_empty_list_header; }
  const void* header() const { return header_; }
  /// The bytes of the list's heap block: its 8-byte header and room for
  /// `capacity()` elements; 0 for the shared empty header.
  size_t allocated_bytes() const { return header_ == empty_header() ? 0 : block_bytes(header_->capacity); }

 private:
  static detail::ListHeader* empty_header() { return &detail::g_empty_list_header; }

  static size_t block_bytes(uint32_t capacity) {
    return sizeof(detail::ListHeader) + size_t{capacity} * sizeof(T);
  }

  uint32_t next_capacity() const {
    uint32_t cap = header_->capacity;
    if (cap == 0) return 4;
    if (cap > UINT32_MAX / 2) {
      if (cap == UINT32_MAX) stop("capacity overflow");
      return UINT32_MAX;
    }
    return cap * 2;
  }

  void grow_to(uint32_t capacity) {
    static_assert(alignof(T) <= alignof(detail::ListHeader));
    auto* fresh = static_cast<detail::ListHeader*>(detail::take_node_block(block_bytes(capacity)));
    fresh->size = 0;
    fresh->capacity = capacity;
    if (header_ != empty_header()) {
      T* to = reinterpret_cast<T*>(fresh + 1);
      T* from = data();
      for (uint32_t i = 0; i < header_->size; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
      }
      fresh->size = header_->size;
      detail::give_node_block(header_, block_bytes(header_->capacity));
    }
    header_ = fresh;
  }

  static void destroy_block(void* block) noexcept {
    auto* header = static_cast<detail::ListHeader*>(block);
    T* elements = reinterpret_cast<T*>(header + 1);
    for (uint32_t i = 0; i < header->size; ++i) elements[i].~T();
    detail::give_node_block(header, block_bytes(header->capacity));
  }

  static void release(detail::ListHeader* header) {
    if (header != empty_header()) detail::release_block(header, &destroy_block);
  }

  detail::ListHeader* header_ = empty_header();
};

}  // namespace vesk
