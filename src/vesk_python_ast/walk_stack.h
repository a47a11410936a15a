// WalkStack<T, N>: the explicit stack of a tree walk, with room for N
// entries inside the walk object, so walks of small trees allocate nothing.
//
// Internal to this library. T must be trivially copyable (walk entries are
// pointers and numbers). Past N entries the stack moves to a heap block that
// doubles as it grows; the block is freed with the stack.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vesk::detail {

template <class T, size_t N = 32>
class WalkStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;
  ~WalkStack() {
    if (items_ != inline_) ::operator delete(items_);
  }

  bool empty() const { return size_ == 0; }
  void push(const T& item) {
    if (size_ == capacity_) grow();
    items_[size_++] = item;
  }
  /// Removes and returns the top entry; the stack must not be empty.
  T pop() { return items_[--size_]; }

 private:
  void grow() {
    const size_t capacity = capacity_ * 2;
    T* items = static_cast<T*>(::operator new(capacity * sizeof(T)));
    std::memcpy(static_cast<void*>(items), items_, size_ * sizeof(T));
    if (items_ != inline_) ::operator delete(items_);
    items_ = items;
    capacity_ = capacity;
  }

  T inline_[N];
  T* items_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace vesk::detail
