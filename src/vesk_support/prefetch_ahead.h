// Loops that fetch what a later step reads while the current step runs:
// the schedule of the fetches in one place, the loop's body in its plain
// form.
#pragma once

#include <cstddef>

namespace vesk {

/// Runs `body(i)` for every i in [0, count), in order; before each step,
/// while step i + Distance exists, runs `fetch(i + Distance)`, which asks
/// the processor for the memory that step will read (`prefetch`). For a
/// loop that reads records scattered in memory in an order the processor
/// cannot foresee. Neither callable may change what the other reads.
template <size_t Distance, class Fetch, class Body>
inline void for_each_fetching_ahead(size_t count, Fetch&& fetch, Body&& body) {
  static_assert(Distance > 0);
  for (size_t i = 0; i < count; ++i) {
    if (i + Distance < count) fetch(i + Distance);
    body(i);
  }
}

/// Asks for the cache line that holds `address`, to be read soon.
inline void prefetch(const void* address) { __builtin_prefetch(address); }

/// Asks for the cache line that holds `address`, to be written soon.
inline void prefetch_for_writing(const void* address) { __builtin_prefetch(address, 1); }

}  // namespace vesk
