// The planner's questions about recorded protected ranges give the answers
// of a scan over all of them, before and after the index takes over, while
// ranges keep being appended.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tolvo_template_formatter/protected_range_queries.h"

namespace {

namespace tf = tolvo::template_formatter;

TEST(ProtectedRangeQueries, AgreeWithAScanWhileRangesAreAppended) {
  constexpr uint64_t kTextSize = 400;
  std::mt19937 random(7);
  std::vector<tf::ProtectedRange> ranges;
  tf::ProtectedRangeQueries queries(ranges, kTextSize);
  auto scan = [&](auto test) {
    for (const tf::ProtectedRange& r : ranges)
      if (test(r)) return true;
    return false;
  };
  for (int round = 0; round < 300; ++round) {
    // Short, long, empty, nested and touching ranges of both kinds.
    const uint64_t start = random() % (kTextSize + 1);
    const uint64_t length = round % 7 == 0 ? random() % 120 : random() % 6;
    ranges.push_back({start, std::min(kTextSize, start + length), static_cast<uint8_t>(random() % 2)});
    for (uint64_t p = 0; p <= kTextSize + 1; p += 1 + random() % 3) {
      for (uint64_t span : {0, 1, 3, 40}) {
        const uint64_t end = p + span;
        ASSERT_EQ(queries.overlaps(p, end), scan([&](auto& r) { return r.start < end && p < r.end; }))
            << round << ": " << p << ".." << end;
        ASSERT_EQ(queries.contains(p, end), scan([&](auto& r) { return r.start <= p && end <= r.end; }))
            << round << ": " << p << ".." << end;
      }
      ASSERT_EQ(queries.holds(p),
                scan([&](auto& r) { return (r.start <= p && p < r.end) || (p == r.end && r.skip == 0); }))
          << round << ": " << p;
    }
  }
  // A range beyond the text (only a hand-built tree records one): scanned.
  ranges.push_back({kTextSize + 5, kTextSize + 9, 0});
  EXPECT_TRUE(queries.holds(kTextSize + 9));
  EXPECT_TRUE(queries.contains(kTextSize + 6, kTextSize + 8));
}

}  // namespace
