// The planner's questions about recorded protected ranges.
#include "tolvo_template_formatter/protected_range_queries.h"

#include <algorithm>

namespace tolvo::template_formatter {

bool ProtectedRangeQueries::indexed() {
  if (scanning_) return false;
  if (ranges_.size() < seen_) {  // the list was replaced: start over
    seen_ = 0;
    max_end_.clear();
    off_region_end_.clear();
  }
  if (max_end_.empty()) {
    if (ranges_.size() < kIndexedFrom) return false;
    max_end_.assign(text_size_ + 2, 0);
    off_region_end_.assign(text_size_ + 1, false);
  }
  const uint64_t positions = text_size_ + 1;
  for (; seen_ < ranges_.size(); ++seen_) {
    const ProtectedRange& r = ranges_[seen_];
    if (r.start > text_size_ || r.end > text_size_) {
      scanning_ = true;
      return false;
    }
    // Adding the lowest set bit visits the slots whose prefix covers this start. A range 4..9 in a
    // 10-byte text raises slots 5, 6 and 8 to 10; storing end + 1 leaves 0 to mean no range.
    for (uint64_t i = r.start + 1; i <= positions; i += i & (~i + 1)) max_end_[i] = std::max(max_end_[i], r.end + 1);
    if (r.skip == 0) off_region_end_[r.end] = true;
  }
  return true;
}

uint64_t ProtectedRangeQueries::max_end_after(uint64_t position) const {
  uint64_t best = 0;
  // Clearing the lowest set bit steps through disjoint stretches: position 6 reads slots 7, 6 and
  // 4. The clamp keeps a position past the text inside the tree.
  for (uint64_t i = std::min(position, text_size_) + 1; i > 0; i -= i & (~i + 1)) best = std::max(best, max_end_[i]);
  return best;
}

bool ProtectedRangeQueries::overlaps_some(uint64_t start, uint64_t end) {
  if (!indexed())
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const ProtectedRange& r) { return r.start < end && start < r.end; });
  // The test on `end` keeps end - 1 from wrapping at 0. With 4..9 recorded, 8..12 finds 10 > 9 and
  // overlaps; 9..12 finds 10 > 10 and does not.
  return end > 0 && max_end_after(end - 1) > start + 1;
}

bool ProtectedRangeQueries::contains_some(uint64_t start, uint64_t end) {
  if (!indexed())
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const ProtectedRange& r) { return r.start <= start && end <= r.end; });
  return max_end_after(start) >= end + 1;
}

bool ProtectedRangeQueries::holds_some(uint64_t p) {
  if (!indexed())
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const ProtectedRange& r) {
      return (r.start <= p && p < r.end) || (p == r.end && r.skip == 0);
    });
  // The tree test leaves out p == r.end, so region ends are looked up separately.
  return max_end_after(p) > p + 1 || (p <= text_size_ && off_region_end_[p]);
}

}  // namespace tolvo::template_formatter
