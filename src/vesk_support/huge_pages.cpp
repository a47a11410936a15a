// Transparent huge pages for large buffers about to be filled.
#include "vesk_support/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

#include "vesk_support/large_blocks.h"

namespace vesk {

void advise_huge_pages(const void* data, size_t bytes) noexcept {
  if (data == nullptr || bytes < kHugePageAdviceBytes) return;
  constexpr uintptr_t kHugePage = kLargePageBytes;
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (first >= last) return;
  // A refusal (no THP support, a kernel without madvise mode) leaves the
  // pages as they were; there is nothing to report.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vesk
