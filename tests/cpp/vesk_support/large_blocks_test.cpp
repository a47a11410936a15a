#include "vesk_support/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

constexpr size_t kMB = size_t{1} << 20;

bool on_unit_boundary(const void* block) {
  return reinterpret_cast<uintptr_t>(block) % kLargeBlockUnit == 0;
}

// Runs `body` on a thread of its own, whose kept blocks start empty.
template <class Body>
void on_fresh_thread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(LargeBlocks, BlocksAreWholeUnitsOnTheirBoundaries) {
  struct Case {
    size_t asked;
    size_t size;
  };
  for (const Case& c : {Case{0, 2 * kMB}, Case{1, 2 * kMB}, Case{2 * kMB - 1, 2 * kMB}, Case{2 * kMB, 2 * kMB},
                        Case{2 * kMB + 1, 4 * kMB}, Case{5 * kMB, 6 * kMB}}) {
    EXPECT_EQ(large_block_size(c.asked), c.size) << c.asked;
    on_fresh_thread([&] {
      auto* block = static_cast<unsigned char*>(allocate_large_block(c.asked));
      ASSERT_TRUE(on_unit_boundary(block)) << c.asked;
      // Fresh blocks are zeroed, and every byte of the rounded size is ours.
      EXPECT_EQ(block[0], 0);
      EXPECT_EQ(block[c.size - 1], 0);
      block[0] = 1;
      block[c.size - 1] = 1;
      free_large_block(block, c.asked);
    });
  }
}

// The flags of the mapping that holds `address`, as /proc/self/smaps lists
// them ("rd wr mr ..."); empty when no mapping holds it.
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

// A huge page is cleared whole at its first touch, and where a hypervisor has
// taken the guest's free memory back it must back all 2 MB at once: the
// blocks are plain mappings, never advised ("hg") to become huge pages.
TEST(LargeBlocks, FreshBlocksAskForNoHugePages) {
  if (!kUseLargeBlocks) GTEST_SKIP() << "large blocks are plain `new` memory under AddressSanitizer";
  on_fresh_thread([] {
    auto* block = static_cast<unsigned char*>(allocate_large_block(6 * kMB));
    block[0] = 1;
    const std::string flags = mapping_flags(block + 3 * kMB);
    EXPECT_NE(flags.find(" wr "), std::string::npos) << flags;
    EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
    free_large_block(block, 6 * kMB);
  });
}

TEST(LargeBlocks, AThreadReusesTheBlocksItFreedBySize) {
  on_fresh_thread([] {
    EXPECT_EQ(kept_large_bytes(), 0u);
    auto* first = static_cast<unsigned char*>(allocate_large_block(3 * kMB));
    first[0] = 0x5a;
    free_large_block(first, 3 * kMB);
    EXPECT_EQ(kept_large_bytes(), 4 * kMB);
    // Another size maps a block of its own and leaves the kept one.
    void* other = allocate_large_block(6 * kMB);
    EXPECT_NE(other, first);
    EXPECT_EQ(kept_large_bytes(), 4 * kMB);
    // The same rounded size gets the kept block back, as it was left.
    auto* again = static_cast<unsigned char*>(allocate_large_block(4 * kMB));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[0], 0x5a);
    EXPECT_EQ(kept_large_bytes(), 0u);
    free_large_block(again, 4 * kMB);
    free_large_block(other, 6 * kMB);
    EXPECT_EQ(kept_large_bytes(), 10 * kMB);
  });
}

TEST(LargeBlocks, AThreadKeepsNoMoreThanItsShare) {
  on_fresh_thread([] {
    // Untouched blocks: mapping them costs address space only.
    const size_t size = 16 * kMB;
    const size_t count = kKeptLargeBytes / size + 2;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) blocks.push_back(allocate_large_block(size));
    for (void* block : blocks) free_large_block(block, size);
    EXPECT_EQ(kept_large_bytes(), kKeptLargeBytes / size * size);
    // The kept ones come back first; the rest are mapped afresh.
    const std::set<void*> freed(blocks.begin(), blocks.end());
    std::vector<void*> again;
    for (size_t i = 0; i < kKeptLargeBytes / size; ++i) {
      again.push_back(allocate_large_block(size));
      EXPECT_TRUE(freed.count(again.back()));
    }
    EXPECT_EQ(kept_large_bytes(), 0u);
    for (void* block : again) free_large_block(block, size);
  });
}

TEST(LargeBlocks, VectorsTakeLargeBlocksOnceLarge) {
  on_fresh_thread([] {
    {
      LargeVector<uint32_t> small(1000, 7);
      LargeVector<uint32_t> large(kLargeRequestBytes / sizeof(uint32_t), 7);
      EXPECT_EQ(small.back() + large.back(), 14u);
      // With AddressSanitizer every request goes to `new`.
      EXPECT_EQ(on_unit_boundary(large.data()), kUseLargeBlocks);
    }
    EXPECT_EQ(kept_large_bytes(), kUseLargeBlocks ? kLargeBlockUnit : 0);
    // Growing keeps the contents through the move to a larger block.
    LargeVector<uint64_t> grown;
    for (uint64_t i = 0; i < 3 * kMB / sizeof(uint64_t); ++i) grown.push_back(i);
    for (uint64_t i = 0; i < grown.size(); i += 4099) ASSERT_EQ(grown[i], i);
  });
}

}  // namespace
}  // namespace vesk
