// The heap measure of the common containers: what a value owns beyond its
// own inline bytes, counted from capacities without walking the allocator.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// libstdc++ keeps up to 15 bytes inside the string object.
inline constexpr size_t kStringInlineCapacity = 15;

/// A string: its capacity while its text is on the heap, else 0.
inline size_t heap_bytes(const std::string& text) {
  return text.capacity() > kStringInlineCapacity ? text.capacity() : 0;
}

/// A text stored inline up to some length and in an exact-size heap block
/// beyond it (the directory entries' short string): its length once on the
/// heap, else 0.
inline size_t short_string_heap_bytes(bool on_heap, size_t size) { return on_heap ? size : 0; }

/// A vector of elements that own nothing: capacity times the element size.
template <class T>
size_t heap_bytes(const std::vector<T>& values) {
  return values.capacity() * sizeof(T);
}

/// A vector whose elements own heap memory measured by `element_heap`.
template <class T, class F>
size_t heap_bytes(const std::vector<T>& values, F&& element_heap) {
  size_t total = values.capacity() * sizeof(T);
  for (const T& value : values) total += element_heap(value);
  return total;
}

/// An optional value: what the value owns when present.
template <class T, class F>
size_t heap_bytes(const std::optional<T>& value, F&& value_heap) {
  return value ? value_heap(*value) : 0;
}

}  // namespace vesk::memory
