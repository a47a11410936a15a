// Byte comparison of the short texts that span checks meet by the
// thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvo::template_formatter {

/// Whether `a` and `b` agree in their first and last `sizeof(Word)` bytes,
/// for `sizeof(Word) <= size <= 2 * sizeof(Word)`: two overlapping loads a
/// side cover every byte.
template <class Word>
inline bool same_ends(const char* a, const char* b, size_t size) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + size - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + size - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

/// Whether the `size` bytes at `a` and at `b` are the same. Most tokens are
/// a few bytes long (names, keys, short values): those are compared in
/// registers rather than by a library call.
inline bool same_bytes(const char* a, const char* b, size_t size) {
  if (size > 16) return std::memcmp(a, b, size) == 0;
  if (size >= 8) return same_ends<uint64_t>(a, b, size);
  if (size >= 4) return same_ends<uint32_t>(a, b, size);
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace tolvo::template_formatter
