// Box<T> and OptBox<T>: a child node owned through its own allocation.
//
// A box is the only owner of its value; it moves but never copies (a deep
// copy of a tree is an explicit walk). Releasing a box goes through
// `release_block`, so a chain of boxes of any length is freed in a loop.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include "vesk_python_ast/node_blocks.h"
#include "vesk_python_ast/release.h"
#include "vesk_support/stop.h"

namespace vesk {

namespace detail {

// A fresh block holding T built from `args`.
template <class T, class... Args>
T* new_boxed(Args&&... args) {
  if constexpr (kChunkBlock<T>) {
    void* block = take_chunk_block(sizeof(T));
    if constexpr (std::is_nothrow_constructible_v<T, Args&&...>) {
      return ::new (block) T(std::forward<Args>(args)...);
    } else {
      try {
        return ::new (block) T(std::forward<Args>(args)...);
      } catch (...) {
        give_chunk_block(block);
        throw;
      }
    }
  } else {
    return new T(std::forward<Args>(args)...);
  }
}

// Frees a block made by `new_boxed<T>` whose value is already destroyed.
template <class T>
void free_boxed_block(T* block) noexcept {
  if constexpr (kChunkBlock<T>) {
    give_chunk_block(block);
  } else {
    free_sized_block(block, sizeof(T));
  }
}

template <class T>
void destroy_boxed(void* block) noexcept {
  T* value = static_cast<T*>(block);
  value->~T();
  free_boxed_block(value);
}

// The pointer and its release, shared by Box and OptBox.
template <class T>
class BoxStorage {
 public:
  BoxStorage(BoxStorage&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  BoxStorage& operator=(BoxStorage&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
      if (old) release_block(old, &destroy_boxed<T>);
    }
    return *this;
  }
  BoxStorage(const BoxStorage&) = delete;
  BoxStorage& operator=(const BoxStorage&) = delete;
  ~BoxStorage() {
    if (ptr_) release_block(ptr_, &destroy_boxed<T>);
  }

 protected:
  BoxStorage() = default;
  explicit BoxStorage(T* ptr) : ptr_(ptr) {}
  // Moves the value out and frees the block.
  T take() {
    VESK_ASSERT(ptr_ != nullptr);
    T* old = std::exchange(ptr_, nullptr);
    T value(std::move(*old));
    old->~T();
    free_boxed_block(old);
    return value;
  }

  T* ptr_ = nullptr;
};

template <class T, class U>
concept BoxableFrom = std::constructible_from<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T*>;

}  // namespace detail

/// One value of type T in its own allocation; never empty except after it was
/// moved from (then it may only be assigned or destroyed).
///
/// Constructed implicitly from anything T is constructible from, so a parent
/// record can be written `.left = std::move(lhs)` or `.value = ExprName{...}`.
template <class T>
class Box : public detail::BoxStorage<T> {
  using Base = detail::BoxStorage<T>;

 public:
  template <class U>
    // The box test comes first so that copying a Box never asks whether T is
    // constructible from a Box while T is still incomplete (clang checks the
    // constraints of this constructor when it declares the copy constructor).
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box>) && detail::BoxableFrom<T, U>
  Box(U&& value) : Base(detail::new_boxed<T>(std::forward<U>(value))) {}  // NOLINT(google-explicit-constructor)

  T& operator*() { return *this->ptr_; }
  const T& operator*() const { return *this->ptr_; }
  T* operator->() { return this->ptr_; }
  const T* operator->() const { return this->ptr_; }
  T* get() { return this->ptr_; }
  const T* get() const { return this->ptr_; }

  /// Moves the value out of its allocation and frees it.
  T into_inner() && { return this->take(); }
};

/// An optional child: absent, or one value of type T in its own allocation.
template <class T>
class OptBox : public detail::BoxStorage<T> {
  using Base = detail::BoxStorage<T>;

 public:
  OptBox() = default;
  OptBox(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptBox>) &&
            (!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) && detail::BoxableFrom<T, U>
  OptBox(U&& value) : Base(detail::new_boxed<T>(std::forward<U>(value))) {}  // NOLINT(google-explicit-constructor)
  /// Takes over the value of a box.
  OptBox(Box<T>&& box) noexcept : Base(std::move(box)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const { return this->ptr_ != nullptr; }
  explicit operator bool() const { return this->ptr_ != nullptr; }
  /// The value, or null when absent.
  T* get() { return this->ptr_; }
  const T* get() const { return this->ptr_; }
  /// The value; stops when absent.
  T& operator*() { return *checked(); }
  const T& operator*() const { return *checked(); }
  T* operator->() { return checked(); }
  const T* operator->() const { return checked(); }

  /// Moves the value out of its allocation and frees it; stops when absent.
  T into_inner() && { return this->take(); }

 private:
  T* checked() const {
    VESK_ASSERT(this->ptr_ != nullptr);
    return this->ptr_;
  }
};

}  // namespace vesk
