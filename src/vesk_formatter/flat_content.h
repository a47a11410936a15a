// The flat-content rewriting: content as it prints with every group flat and
// every line as wide as needed, for content that must stay on one line.
//
// A `SpaceOrBreak` line becomes a space and a `Soft` line vanishes (`Hard` and
// `Empty` lines stay); a `BestFitting` element becomes the content of its
// flattest variant; conditional content for `Expanded` vanishes with
// everything inside it, conditional content for `Flat` keeps its content
// without its tags; shared lists are rewritten the same way, through a cache
// keyed on list identity so that each list is cleaned once. Nothing here
// recurses per nesting level of lists or variants.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "vesk_formatter/format_element.h"
#include "vesk_support/function_ref.h"

namespace vesk {

/// Cleaned shared lists by the identity of the list they were made from. An
/// entry holds a reference to both lists, so an identity stays valid for as
/// long as it is cached.
class InternedCache {
 public:
  const SharedElements* find(const SharedElements& list) const;
  void insert(const SharedElements& list, SharedElements cleaned);
  size_t size() const { return entries_.size(); }
  /// Drops every entry (each cached list loses one reference).
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    SharedElements original;
    SharedElements cleaned;
  };
  std::unordered_map<const void*, Entry> entries_;
};

/// `list` rewritten as flat content: the list itself when nothing in it
/// changes, else a new list (possibly empty). Results are entered in `cache`
/// under the list they were made from, nested lists included.
SharedElements flatten_shared_list(const SharedElements& list, InternedCache& cache);

/// The element-by-element rewriting that a `FlatContentBuffer` applies, with
/// its skip level (above 0 while the content of a conditional region for
/// `Expanded` is dropped) and its cache.
class FlatContentFilter {
 public:
  /// Rewrites `element` and passes what results to `out`, in order.
  void write(FormatElement element, FunctionRef<void(FormatElement)> out);

  uint64_t skip_level() const { return skip_level_; }
  void set_skip_level(uint64_t level) { skip_level_ = level; }
  InternedCache& cache() { return cache_; }

 private:
  InternedCache cache_;
  uint64_t skip_level_ = 0;
};

}  // namespace vesk
