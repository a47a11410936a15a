// Text ranges: construction, its invariant and printing.
#include "vesk_text_size/text_size.h"

#include <gtest/gtest.h>

namespace {

TEST(TextRange, PrintsStartDotDotEnd) {
  EXPECT_EQ(vesk::to_string(vesk::TextRange(0, 10)), "0..10");
  // The largest 32-bit offset must print unsigned, and a range whose start equals its end is
  // allowed.
  EXPECT_EQ(vesk::to_string(vesk::TextRange(4294967295u, 4294967295u)), "4294967295..4294967295");
}

TEST(TextRange, StartAfterEndStops) {
  try {
    vesk::TextRange(3, 2);
    FAIL();
  } catch (const vesk::InternalStop& s) {
    EXPECT_EQ(s.message(), "assertion failed: start.raw <= end.raw");
  }
}

TEST(TextRange, CoverAndContains) {
  vesk::TextRange a(2, 5), b(4, 9);
  // The smaller start and the larger end win: 2 from a, 9 from b.
  EXPECT_EQ(a.cover(b), vesk::TextRange(2, 9));
  EXPECT_TRUE(a.contains(4));
  // The end is exclusive, so 2..5 holds 4 but not 5.
  EXPECT_FALSE(a.contains(5));
  EXPECT_TRUE(vesk::TextRange(0, 9).contains_range(b));
}

}  // namespace
