/*
 * Records the fetch-ahead loop's two callbacks in a string to pin their order, then checks with an
 * order-dependent sum that the body still visits the indices as a plain loop does.
 */
#include "vesk_support/prefetch_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// The schedule as one trace: "f<i>" for each fetch, "b<i>" for each step.
template <size_t Distance>
std::string trace(size_t count) {
  std::string out;
  for_each_fetching_ahead<Distance>(
      count, [&](size_t later) { out += "f" + std::to_string(later) + " "; },
      [&](size_t i) { out += "b" + std::to_string(i) + " "; });
  return out;
}

TEST(PrefetchAhead, FetchesEachLaterStepOnceBeforeTheStepDistanceBeforeIt) {
  EXPECT_EQ(trace<2>(0), "");
  EXPECT_EQ(trace<2>(1), "b0 ");
  EXPECT_EQ(trace<2>(2), "b0 b1 ");
  // Step i first fetches i + 2 while that is below 5, so steps 3 and 4 fetch nothing, and items 0
  // and 1 are never fetched.
  EXPECT_EQ(trace<2>(5), "f2 b0 f3 b1 f4 b2 b3 b4 ");
  EXPECT_EQ(trace<1>(3), "f1 b0 f2 b1 b2 ");
  EXPECT_EQ(trace<4>(4), "b0 b1 b2 b3 ");
}

TEST(PrefetchAhead, TheBodyRunsAsAPlainLoopWould) {
  std::vector<int> values(100);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 7 % 13);
  unsigned long plain = 0;
  // Tripling before each addition makes the result depend on the order of the steps.
  for (size_t i = 0; i < values.size(); ++i) plain = plain * 3 + static_cast<unsigned>(values[i]);
  unsigned long fetched = 0;
  for_each_fetching_ahead<16>(
      values.size(), [&](size_t later) { prefetch(&values[later]); },
      [&](size_t i) { fetched = fetched * 3 + static_cast<unsigned>(values[i]); });
  EXPECT_EQ(fetched, plain);
}

}  // namespace
}  // namespace vesk
