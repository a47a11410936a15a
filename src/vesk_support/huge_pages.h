// Transparent huge pages for large buffers about to be filled.
#pragma once

#include <cstddef>

namespace vesk {

/// For a large buffer whose allocator is not ours to choose (a vector handed
/// on to a type that fixes it); a container that can take an allocator uses
/// `LargeBlockAllocator` (large_blocks.h) instead, which also keeps blocks.
///
/// Asks the kernel to back the 2 MB-aligned pages inside [data, data + bytes)
/// with huge pages when they are first touched, so that filling a large,
/// freshly mapped buffer takes one page fault per 2 MB instead of one per
/// 4 KB. Call it before the buffer is written. Does nothing for buffers
/// under `kHugePageAdviceBytes`, and changes nothing observable: the advice
/// may be refused, and the memory reads and writes as before.
void advise_huge_pages(const void* data, size_t bytes) noexcept;

/// Buffers smaller than this are left alone: they hold at most one huge page.
inline constexpr size_t kHugePageAdviceBytes = size_t{4} << 20;

}  // namespace vesk
