// What the planner asks of the protected ranges it has recorded so far in a
// pass: whether a span overlaps one, whether one contains a span, whether a
// position lies inside one. The answers are those of a scan over every
// range, at a logarithmic cost each once there are many ranges, so a
// template with thousands of "fmt: off" regions is not planned in quadratic
// time.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvo_template_formatter/edit_records.h"

namespace tolvo::template_formatter {

/// Reads a list of ranges that only grows (the inventory's, while the
/// planner appends to it), over a text of `text_size` bytes. Few ranges are
/// scanned; from `kIndexedFrom` on, a prefix-maximum tree over start
/// positions (the greatest end among ranges starting at or before a
/// position) and the set of "fmt: off" region ends answer instead. The list
/// must outlive the queries.
class ProtectedRangeQueries {
 public:
  static constexpr size_t kIndexedFrom = 64;

  ProtectedRangeQueries(const std::vector<ProtectedRange>& ranges, uint64_t text_size)
      : ranges_(ranges), text_size_(text_size) {}

  /// Some range r with r.start < end and start < r.end.
  bool overlaps(uint64_t start, uint64_t end) { return !empty_and_unindexed() && overlaps_some(start, end); }
  /// Some range r with r.start <= start and end <= r.end.
  bool contains(uint64_t start, uint64_t end) { return !empty_and_unindexed() && contains_some(start, end); }
  /// Some range r with r.start <= p < r.end, or ending at p with `skip` 0.
  bool holds(uint64_t p) { return !empty_and_unindexed() && holds_some(p); }

 private:
  // Whether there is no range and no index to drop: every answer is then
  // false (most texts have no range, and their questions cost a test each).
  bool empty_and_unindexed() const { return ranges_.empty() && seen_ == 0; }
  // The three questions otherwise.
  bool overlaps_some(uint64_t start, uint64_t end);
  bool contains_some(uint64_t start, uint64_t end);
  bool holds_some(uint64_t p);
  // Takes in the ranges appended since the last question; false while the
  // ranges are scanned instead.
  bool indexed();
  // The greatest end + 1 among ranges starting at or before `position`; 0
  // when there is none.
  uint64_t max_end_after(uint64_t position) const;

  const std::vector<ProtectedRange>& ranges_;
  uint64_t text_size_ = 0;
  size_t seen_ = 0;                  // ranges taken into the index
  bool scanning_ = false;            // a range lies past the text: scan for good
  std::vector<uint64_t> max_end_;    // prefix-maximum tree over start positions 0..text_size, 1-based
  std::vector<bool> off_region_end_;  // positions where a "fmt: off" region ends
};

}  // namespace tolvo::template_formatter
