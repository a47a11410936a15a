// Equality of the short texts that linking compares again and again
// (locale tags, message ids): a few bytes compared in place, a word at a
// time, instead of through a call into the C library for every pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tolvo_i18n/compiler/catalog_graph.h"

namespace tolvo::i18n {

/// Whether `size` bytes at `x` and `y` are equal, read as the first and the
/// last word of type `Word` (sizeof(Word) <= size <= 2 * sizeof(Word)).
template <typename Word>
inline bool same_covering_words(const char* x, const char* y, size_t size) {
  Word x0, y0, x1, y1;
  std::memcpy(&x0, x, sizeof(Word));
  std::memcpy(&y0, y, sizeof(Word));
  std::memcpy(&x1, x + size - sizeof(Word), sizeof(Word));
  std::memcpy(&y1, y + size - sizeof(Word), sizeof(Word));
  return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

/// Whether `a` and `b` hold the same bytes.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  if (size == 0 || a.data() == b.data()) return true;
  const char* x = a.data();
  const char* y = b.data();
  if (size > 16) return std::memcmp(x, y, size) == 0;
  // Two words that together cover every byte, overlapping when shorter.
  if (size >= 8) return same_covering_words<uint64_t>(x, y, size);
  if (size >= 4) return same_covering_words<uint32_t>(x, y, size);
  // One to three bytes: the first, middle and last are all of them.
  return x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1];
}

/// Whether `a` and `b` are the same output: the same object, or equal ids
/// and attributes.
inline bool same_output(const OutputKey& a, const OutputKey& b) {
  if (&a == &b) return true;
  if (!same_text(a.message_id, b.message_id) || a.attribute.has_value() != b.attribute.has_value()) return false;
  return !a.attribute || same_text(*a.attribute, *b.attribute);
}

}  // namespace tolvo::i18n
