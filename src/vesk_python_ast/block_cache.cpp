// The per-thread cache of freed node blocks.
#include "vesk_python_ast/block_cache.h"

#include <cstdint>

namespace vesk::detail {
namespace {

// With AddressSanitizer every block goes straight to the allocator, so that
// a use after release is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCacheEnabled = false;
#else
constexpr bool kCacheEnabled = true;
#endif
#else
constexpr bool kCacheEnabled = true;
#endif

constexpr size_t kClasses = kCachedBlockMax / kCachedBlockGranule;
// Blocks kept per size: enough for the trees of a few expressions, little
// memory held by an idle thread (at most 144 KB over all sizes).
constexpr uint32_t kKeptBlocks = 256;

struct FreeBlock {
  FreeBlock* next;
};

struct BlockCache {
  FreeBlock* heads[kClasses] = {};
  uint32_t counts[kClasses] = {};
  ~BlockCache();
};

// Trivially destructible, so it stays readable while the thread's other
// objects are destroyed (a tree released by one of them).
thread_local bool t_cache_gone = false;
thread_local BlockCache t_cache;

BlockCache::~BlockCache() {
  t_cache_gone = true;
  for (size_t c = 0; c < kClasses; ++c) {
    for (FreeBlock* block = heads[c]; block != nullptr;) {
      FreeBlock* next = block->next;
      free_sized_block(block, (c + 1) * kCachedBlockGranule);
      block = next;
    }
    heads[c] = nullptr;
    counts[c] = 0;
  }
}

size_t class_of(size_t size) { return size / kCachedBlockGranule - 1; }

}  // namespace

void* take_cached_block(size_t size) {
  if constexpr (kCacheEnabled) {
    if (!t_cache_gone) {
      BlockCache& cache = t_cache;
      const size_t c = class_of(size);
      if (FreeBlock* block = cache.heads[c]) {
        cache.heads[c] = block->next;
        --cache.counts[c];
        return block;
      }
    }
  }
  return ::operator new(size);
}

void give_cached_block(void* block, size_t size) noexcept {
  if constexpr (kCacheEnabled) {
    if (!t_cache_gone) {
      BlockCache& cache = t_cache;
      const size_t c = class_of(size);
      if (cache.counts[c] < kKeptBlocks) {
        cache.heads[c] = ::new (block) FreeBlock{cache.heads[c]};
        ++cache.counts[c];
        return;
      }
    }
  }
  free_sized_block(block, size);
}

}  // namespace vesk::detail
