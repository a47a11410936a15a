// An array of a fixed count of trivial values, left unwritten: large ones
// in a large block that the thread keeps for its next use.
#pragma once

#include <cstddef>
#include <type_traits>

#include "vesk_support/large_blocks.h"

namespace vesk {

/// `count` values of a trivial type, left unwritten: in a large block when
/// large (see `LargeBlockAllocator`), freed with the array. Neither
/// copied nor moved; the values are never constructed or destroyed, so the
/// caller writes each one before reading it.
template <class T>
class FixedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit FixedArray(size_t count) : count_(count), values_(LargeBlockAllocator<T>().allocate(slots())) {}
  FixedArray(const FixedArray&) = delete;
  FixedArray& operator=(const FixedArray&) = delete;
  ~FixedArray() { LargeBlockAllocator<T>().deallocate(values_, slots()); }

  T& operator[](size_t i) { return values_[i]; }
  const T& operator[](size_t i) const { return values_[i]; }
  T* begin() { return values_; }
  T* end() { return values_ + count_; }
  const T* begin() const { return values_; }
  const T* end() const { return values_ + count_; }
  size_t size() const { return count_; }

 private:
  // An empty array still holds one slot, so that its address is a value's.
  size_t slots() const { return count_ == 0 ? 1 : count_; }

  size_t count_;
  T* values_;
};

}  // namespace vesk
