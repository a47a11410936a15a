#include "vesk_support/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

#include "vesk_support/thread_kept.h"

namespace vesk {
namespace {

void* map_block(size_t size) {
  // Map one unit more than needed and cut the ends off, so that the block
  // starts on a unit's boundary.
  const size_t mapped = size + kLargeBlockUnit;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (begin + kLargeBlockUnit - 1) & ~(uintptr_t{kLargeBlockUnit} - 1);
  if (aligned > begin) munmap(raw, aligned - begin);
  const uintptr_t tail = aligned + size;
  if (begin + mapped > tail) munmap(reinterpret_cast<void*>(tail), begin + mapped - tail);
  return reinterpret_cast<void*>(aligned);
}

// The blocks a thread keeps, unmapped when the thread ends.
struct KeptBlocks {
  static constexpr int kSlots = 32;
  void* block[kSlots];
  size_t size[kSlots];
  int count = 0;
  size_t bytes = 0;

  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks() {
    for (int i = 0; i < count; ++i) munmap(block[i], size[i]);
  }
};

using Kept = ThreadKept<KeptBlocks>;

}  // namespace

void* allocate_large_block(size_t bytes) {
  const size_t size = large_block_size(bytes);
  if (const Kept::Lease kept = Kept::lend()) {
    for (int i = kept->count - 1; i >= 0; --i) {
      if (kept->size[i] != size) continue;
      void* block = kept->block[i];
      --kept->count;
      kept->block[i] = kept->block[kept->count];
      kept->size[i] = kept->size[kept->count];
      kept->bytes -= size;
      return block;
    }
  }
  return map_block(size);
}

void free_large_block(void* block, size_t bytes) noexcept {
  if (!block) return;
  const size_t size = large_block_size(bytes);
  // Kept within kSlots blocks and kKeptLargeBytes; once the thread has ended
  // its kept blocks, freed blocks are unmapped at once.
  if (const Kept::Lease kept = Kept::lend();
      kept && kept->count < KeptBlocks::kSlots && kept->bytes + size <= kKeptLargeBytes) {
    kept->block[kept->count] = block;
    kept->size[kept->count] = size;
    ++kept->count;
    kept->bytes += size;
    return;
  }
  munmap(block, size);
}

size_t kept_large_bytes() noexcept {
  const Kept::Lease kept = Kept::lend();
  return kept ? kept->bytes : 0;
}

}  // namespace vesk
