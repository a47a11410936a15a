// Byte comparison of short texts (names, keys, locale tags, ids) that hot
// loops compare again and again: a few bytes compared in registers instead
// of through a call into the C library for every pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vesk_support/word_loads.h"

namespace vesk {

/// Whether `size` bytes at `a` and `b` are equal, read as the first and the
/// last word of type `Word` (sizeof(Word) <= size <= 2 * sizeof(Word)): two
/// overlapping loads a side cover every byte.
template <class Word>
inline bool same_covering_words(const char* a, const char* b, size_t size) {
  const Word first = load_word<Word>(a) ^ load_word<Word>(b);
  const Word last = load_word<Word>(a + size - sizeof(Word)) ^ load_word<Word>(b + size - sizeof(Word));
  return (first | last) == 0;
}

/// Whether the `size` bytes at `a` and at `b` are the same.
inline bool same_bytes(const char* a, const char* b, size_t size) {
  if (size > 16) return std::memcmp(a, b, size) == 0;
  if (size >= 8) return same_covering_words<uint64_t>(a, b, size);
  if (size >= 4) return same_covering_words<uint32_t>(a, b, size);
  if (size == 0) return true;
  // One to three bytes: the first, middle and last are all of them.
  return a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1];
}

}  // namespace vesk
