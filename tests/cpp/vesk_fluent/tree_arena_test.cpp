// TreeArena: alignment, blocks of their own, and chunks kept by the thread.
#include "vesk_fluent/tree_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vesk_support/sanitizer.h"

namespace vesk::fluent {
namespace {

// Arenas of every first chunk: the default one, small ones that double
// (from the smallest, from one a request of 600 bytes outgrows) and one
// rounded up to a power of two.
TEST(TreeArena, RequestsAreAlignedAndDisjoint) {
  for (const size_t first : {TreeArena::kChunkBytes, size_t{1}, size_t{512}, size_t{3000}}) {
    SCOPED_TRACE(first);
    TreeArena arena(first);
    // Sizes and alignments as a tree asks for them, and requests larger
    // than a chunk may share; each is filled with its own byte and read back
    // after all are made.
    const std::pair<size_t, size_t> requests[] = {{1, 1},   {40, 8},    {3, 1},   {600, 16}, {24, 8},
                                                  {7, 1},   {20000, 8}, {16, 16}, {64, 64},  {TreeArena::kChunkBytes, 8},
                                                  {200, 8}, {5, 4}};
    std::vector<std::pair<unsigned char*, size_t>> made;
    for (int round = 0; round < 400; ++round) {
      for (const auto& [bytes, alignment] : requests) {
        auto* data = static_cast<unsigned char*>(arena.allocate(bytes, alignment));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignment, 0u) << bytes << " " << alignment;
        std::memset(data, static_cast<int>(made.size() % 251), bytes);
        made.emplace_back(data, bytes);
      }
    }
    for (size_t i = 0; i < made.size(); ++i) {
      const auto [data, bytes] = made[i];
      for (size_t b = 0; b < bytes; b += 97) ASSERT_EQ(data[b], i % 251) << i;
      ASSERT_EQ(data[bytes - 1], i % 251) << i;
    }
  }
}

TEST(TreeArena, TheNextArenaOfTheThreadReusesTheChunksOfOneReleased) {
  if (kAddressSanitizer) GTEST_SKIP() << "every request is a block of its own under AddressSanitizer";
  void* first = nullptr;
  {
    TreeArena arena;
    first = arena.allocate(24, 8);
  }
  TreeArena again;
  EXPECT_EQ(again.allocate(24, 8), first);
}

}  // namespace
}  // namespace vesk::fluent
