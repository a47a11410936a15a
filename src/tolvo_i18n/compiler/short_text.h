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

/// Whether `a` and `b` hold the same bytes.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  if (size == 0 || a.data() == b.data()) return true;
  const char* x = a.data();
  const char* y = b.data();
  if (size > 16) return std::memcmp(x, y, size) == 0;
  // Two words that together cover every byte, overlapping when shorter.
  if (size >= 8) {
    uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 8);
    std::memcpy(&y0, y, 8);
    std::memcpy(&x1, x + size - 8, 8);
    std::memcpy(&y1, y + size - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (size >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 4);
    std::memcpy(&y0, y, 4);
    std::memcpy(&x1, x + size - 4, 4);
    std::memcpy(&y1, y + size - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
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
