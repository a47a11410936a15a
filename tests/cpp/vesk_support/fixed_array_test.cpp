#include "vesk_support/fixed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <thread>

#include "vesk_support/large_block_resource.h"
#include "vesk_support/large_blocks.h"

namespace vesk {
namespace {

constexpr size_t kMB = size_t{1} << 20;

struct Pair {
  uint64_t a;
  uint64_t b;
};

TEST(FixedArray, HoldsWhatIsWrittenAtEverySize) {
  // Empty, small (from `new`) and large (a large block on its boundary).
  for (const size_t count : {size_t{0}, size_t{1}, size_t{1000}, 2 * kMB / sizeof(Pair) + 3}) {
    FixedArray<Pair> array(count);
    EXPECT_EQ(array.size(), count);
    EXPECT_EQ(array.end() - array.begin(), static_cast<ptrdiff_t>(count));
    for (size_t i = 0; i < count; ++i) array[i] = Pair{i, ~i};
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(array[i].a, i);
      ASSERT_EQ(array[i].b, ~i);
    }
    if (kUseLargeBlocks && count * sizeof(Pair) >= kLargeRequestBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(array.begin()) % kLargeBlockUnit, 0u) << count;
    }
  }
}

TEST(FixedArray, ALargeArrayGoesBackToTheThreadsKeptBlocks) {
  if (!kUseLargeBlocks) GTEST_SKIP() << "large blocks are off under AddressSanitizer";
  std::thread([] {
    const size_t before = kept_large_bytes();
    { FixedArray<Pair> array(3 * kMB / sizeof(Pair)); }
    EXPECT_EQ(kept_large_bytes(), before + large_block_size(3 * kMB));
  }).join();
}

TEST(LargeBlockResource, ServesAnArenaLargeChunksAsLargeBlocks) {
  std::thread([] {
    LargeBlockResource chunks;
    const size_t before = kept_large_bytes();
    {
      std::pmr::monotonic_buffer_resource arena(kLargeRequestBytes, &chunks);
      // The first chunk is large; later small requests fit in it.
      char* first = static_cast<char*>(arena.allocate(100, 1));
      char* second = static_cast<char*>(arena.allocate(100, 64));
      first[0] = 'a';
      second[99] = 'b';
      EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 64, 0u);
      if (kUseLargeBlocks) {
        const uintptr_t unit = reinterpret_cast<uintptr_t>(first) & ~(kLargeBlockUnit - 1);
        EXPECT_EQ(unit, reinterpret_cast<uintptr_t>(second) & ~(kLargeBlockUnit - 1));
      }
      // Small and over-aligned requests straight to the resource come
      // from `new` and go back to it.
      void* small = chunks.allocate(64, 16);
      void* aligned = chunks.allocate(kLargeRequestBytes, 2 * kLargeBlockUnit);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % (2 * kLargeBlockUnit), 0u);
      chunks.deallocate(small, 64, 16);
      chunks.deallocate(aligned, kLargeRequestBytes, 2 * kLargeBlockUnit);
    }
    // The arena's large chunk went back to the thread's kept blocks.
    if (kUseLargeBlocks) {
      EXPECT_GT(kept_large_bytes(), before);
    }
    LargeBlockResource other;
    EXPECT_TRUE(chunks.is_equal(chunks));
    EXPECT_FALSE(chunks.is_equal(other));
  }).join();
}

}  // namespace
}  // namespace vesk
