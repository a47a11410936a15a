// Reading a sequence of elements ahead of a walk over it.
//
// The expand pass reads each sequence once, front to back, a window of 64
// elements at a time; the hardware prefetcher, which stops at page
// boundaries, falls behind it. The walk asks for the elements two windows
// ahead itself. It can be compiled without (`ReadAhead::Off`), so that the
// portable path without it (`expand_paths::portable_without_read_ahead`)
// is held to the same results and its benchmark line shows the gain.
#pragma once

#include <algorithm>
#include <cstddef>

#include "vesk_formatter/format_element.h"
#include "vesk_support/read_ahead.h"

namespace vesk {

/// Asks the processor for the elements `[from, min(to, size))` of `items`,
/// a cache line at a time: the walk reads the sequence once, front to back,
/// and the hardware prefetcher stops at page boundaries. A hint only; no
/// result depends on it.
[[gnu::always_inline]] inline void fetch_elements_ahead(const FormatElement* items, size_t from, size_t to,
                                                        size_t size) {
  if (from >= size) return;
  const char* ahead = reinterpret_cast<const char*>(items + from);
  const size_t bytes = (std::min(size, to) - from) * sizeof(FormatElement);
  constexpr size_t kWindowBytes = 64 * sizeof(FormatElement);
  size_t line = 0;
  // Whole windows as straight-line code.
  for (; line + kWindowBytes <= bytes; line += kWindowBytes) {
#pragma GCC unroll 16
    for (size_t in = 0; in < kWindowBytes; in += kCacheLine) read_ahead(ahead + line + in);
  }
  for (; line < bytes; line += kCacheLine) read_ahead(ahead + line);
}

}  // namespace vesk
