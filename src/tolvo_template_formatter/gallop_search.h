// Searching a sorted sequence from a known position ("finger"): the cost is
// logarithmic in the distance from the finger to the answer, so searches made
// in walk order, each near the one before, cost little each.
#pragma once

#include <cstddef>

namespace tolvo::template_formatter {

/// The first index in [0, n) at which `below` is false, where `below` is true
/// on a prefix of the indices and false on the rest; n when it is true
/// everywhere. The search starts at `finger` and widens its step
/// geometrically in the direction of the answer.
template <class Below>
size_t gallop_partition_point(size_t n, size_t finger, Below below) {
  if (finger > n) finger = n;
  size_t lo = 0;
  size_t hi = n;
  if (finger < n && below(finger)) {
    // The answer lies to the right: all of [0, lo) is below, and hi is n or
    // not below.
    lo = finger + 1;
    hi = lo;
    size_t step = 1;
    while (hi < n && below(hi)) {
      lo = hi + 1;
      hi = lo + step;
      step <<= 1;
    }
    if (hi > n) hi = n;
  } else {
    // The answer lies at or to the left of the finger.
    hi = finger;
    size_t step = 1;
    while (hi > 0) {
      const size_t probe = hi > step ? hi - step : 0;
      if (below(probe)) {
        lo = probe + 1;
        break;
      }
      hi = probe;
      step <<= 1;
    }
  }
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (below(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace tolvo::template_formatter
