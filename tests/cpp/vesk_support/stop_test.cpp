// Internal stops carry their message to whoever catches them.
#include "vesk_support/stop.h"

#include <gtest/gtest.h>

namespace {

TEST(Stop, CarriesItsMessage) {
  try {
    vesk::stop("Expected `stack` to never be empty.");
    FAIL() << "stop returned";
  } catch (const vesk::InternalStop& s) {
    EXPECT_EQ(s.message(), "Expected `stack` to never be empty.");
  }
}

TEST(Stop, AssertNamesTheCondition) {
  // Variables with 5 and 2 show that the message quotes the condition's source text, not its
  // values.
  const unsigned start = 5, end = 2;
  try {
    VESK_ASSERT(start <= end);
    FAIL() << "assertion passed";
  } catch (const vesk::InternalStop& s) {
    EXPECT_EQ(s.message(), "assertion failed: start <= end");
  }
  // Swapped, the condition is 2 <= 5, which holds, so nothing is thrown.
  EXPECT_NO_THROW(VESK_ASSERT(end <= start));
}

}  // namespace
