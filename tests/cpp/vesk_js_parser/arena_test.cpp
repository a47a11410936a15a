#include "vesk_js_parser/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {
namespace {

struct Record {
  uint64_t ordinal;
  uint32_t check;
};

// `count` records, each holding its ordinal, in `arena`.
std::vector<Record*> fill(JsArena& arena, uint64_t count) {
  std::vector<Record*> records;
  for (uint64_t i = 0; i < count; ++i) {
    Record* record = arena.make<Record>();
    record->ordinal = i;
    record->check = static_cast<uint32_t>(i * 2654435761u);
    records.push_back(record);
  }
  return records;
}

void expect_intact(const std::vector<Record*>& records) {
  for (uint64_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i]->ordinal, i);
    ASSERT_EQ(records[i]->check, static_cast<uint32_t>(i * 2654435761u));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(records[i]) % alignof(Record), 0u);
  }
}

TEST(JsArena, ValuesSurviveGrowthAndMoves) {
  std::thread([] {
    // Some 10 MB: past the small chunks into several large ones.
    JsArena arena;
    const std::vector<Record*> records = fill(arena, 600'000);
    expect_intact(records);
    EXPECT_GE(arena.reserved_bytes(), 600'000 * sizeof(Record));
    // A text longer than any chunk gets one of its own.
    const std::string long_text(9 << 20, 'x');
    EXPECT_EQ(arena.copy(long_text), long_text);

    JsArena moved(std::move(arena));
    expect_intact(records);
    JsArena assigned;
    const std::vector<Record*> others = fill(assigned, 200'000);
    assigned = std::move(moved);
    expect_intact(records);
    // The moved-from arenas own nothing and can start again.
    EXPECT_EQ(arena.reserved_bytes(), 0u);
    expect_intact(fill(moved, 1000));
  }).join();
}

TEST(JsArena, ANewArenaReusesTheLargeChunksOfTheLast) {
  if (!kUseLargeBlocks) GTEST_SKIP() << "chunks come from new with AddressSanitizer";
  std::thread([] {
    size_t kept = 0;
    {
      JsArena arena;
      fill(arena, 600'000);
    }
    kept = kept_large_bytes();
    EXPECT_GT(kept, 0u);
    JsArena arena;
    expect_intact(fill(arena, 600'000));
    EXPECT_LT(kept_large_bytes(), kept);
  }).join();
}

}  // namespace
}  // namespace vesk
