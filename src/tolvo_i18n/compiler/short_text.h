// Equality of the short texts that linking compares again and again
// (locale tags, message ids): a few bytes compared in place, a word at a
// time, instead of through a call into the C library for every pair.
#pragma once

#include <cstddef>
#include <string_view>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "vesk_support/same_bytes.h"

namespace tolvo::i18n {

/// Whether `a` and `b` hold the same bytes.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  if (size == 0 || a.data() == b.data()) return true;
  return vesk::same_bytes(a.data(), b.data(), size);
}

/// Whether `a` and `b` are the same output: the same object, or equal ids
/// and attributes.
inline bool same_output(const OutputKey& a, const OutputKey& b) {
  if (&a == &b) return true;
  if (!same_text(a.message_id, b.message_id) || a.attribute.has_value() != b.attribute.has_value()) return false;
  return !a.attribute || same_text(*a.attribute, *b.attribute);
}

}  // namespace tolvo::i18n
