// Pages of a large buffer mapped ahead of the writes that fill it.
#include "vesk_support/populate_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

// Older C library headers lack it; kernels before 5.14 refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace vesk {

void populate_pages_for_writing(void* data, size_t bytes) noexcept {
  if (data == nullptr || bytes == 0) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + bytes) & ~(page - 1);
  if (first >= last) return;
  // A refusal leaves the pages to fault as they are written; there is
  // nothing to report.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void PagesAhead::map_next(size_t capacity) noexcept {
  const size_t end = std::min(capacity, mapped_ + kPagesAheadBytes);
  populate_pages_for_writing(data_ + mapped_, end - mapped_);
  mapped_ = end;
}

}  // namespace vesk
