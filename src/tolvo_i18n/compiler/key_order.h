// Records put in the order of a 64-bit key that settles nearly every
// comparison of their ids, ties settled by the ids themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tolvo::i18n {

/// Sorts `items` by `key(item)` (a uint64_t), keeping their order among
/// equal keys, through `room`: a pass finding the bytes in which the keys
/// differ, a counting pass over those bytes of every key, then one placing
/// pass per such byte from the lowest. Keys in no order would cost a comparison sort a mispredicted
/// branch at nearly every step.
template <class Vector, class Key>
void sort_by_key(Vector& items, Vector& room, Key key) {
  using T = typename Vector::value_type;
  constexpr size_t kFew = 64;  // below this, a comparison sort is as quick
  if (items.size() < kFew) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return;
  }
  // Only the bytes in which some key differs from the first are counted
  // and placed: ids that share their head (and short ids' zero padding)
  // leave most bytes alike.
  const uint64_t first = key(items.front());
  uint64_t varying = 0;
  for (const T& item : items) varying |= key(item) ^ first;
  std::array<unsigned, sizeof(uint64_t)> shifts{};
  size_t passes = 0;
  for (unsigned byte = 0; byte < sizeof(uint64_t); ++byte) {
    if (((varying >> (8 * byte)) & 0xFF) != 0) shifts[passes++] = 8 * byte;
  }
  std::array<std::array<size_t, 256>, sizeof(uint64_t)> counts;
  for (size_t pass = 0; pass < passes; ++pass) counts[pass].fill(0);
  for (const T& item : items) {
    const uint64_t k = key(item);
    for (size_t pass = 0; pass < passes; ++pass) ++counts[pass][(k >> shifts[pass]) & 0xFF];
  }
  room.resize(items.size());
  for (size_t pass = 0; pass < passes; ++pass) {
    std::array<size_t, 256>& starts = counts[pass];
    size_t start = 0;
    for (size_t& count : starts) start += std::exchange(count, start);
    const unsigned shift = shifts[pass];
    for (const T& item : items) room[starts[(key(item) >> shift) & 0xFF]++] = item;
    items.swap(room);
  }
}

/// Sorts `items` by `key(item)`, then the items of one key (rare) by
/// `id(item)`, the items of one id keeping their order.
template <class Vector, class Key, class Id>
void sort_by_key_then_id(Vector& items, Vector& room, Key key, Id id) {
  using T = typename Vector::value_type;
  sort_by_key(items, room, key);
  for (size_t start = 0; start < items.size();) {
    size_t end = start + 1;
    while (end < items.size() && key(items[end]) == key(items[start])) ++end;
    if (end - start > 1) {
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(start),
                       items.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const T& a, const T& b) { return id(a) < id(b); });
    }
    start = end;
  }
}

}  // namespace tolvo::i18n
