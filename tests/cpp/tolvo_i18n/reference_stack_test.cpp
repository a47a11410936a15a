// The reference path: an indexed stack and one that searches its frames
// answer alike past the frames held in place, refuse cycles and depth alike,
// and the unchecked pushes refuse only depth.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "tolvo_i18n/compiler/output_references.h"

namespace tolvo::i18n {
namespace {

OutputKey key(int n, bool attribute = false) {
  OutputKey k{"m" + std::to_string(n), std::nullopt};
  if (attribute) k.attribute = "title";
  return k;
}

TEST(ReferenceStack, IndexedAndSearchedStacksAgreeOnRandomPaths) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    ReferenceStack indexed;
    ReferenceStack searched(false);
    // Keys held alive while they are on the paths; equal keys are other
    // objects, so frames are matched by value.
    std::deque<OutputKey> keys;
    std::deque<std::string> terms;
    const int depth = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < depth; ++i) {
      if (random() % 3 == 0) {
        terms.push_back("t" + std::to_string(i));
        ASSERT_TRUE(indexed.push_term(terms.back(), i % 2));
        ASSERT_TRUE(searched.push_term_unreached(terms.back(), i % 2));
      } else {
        keys.push_back(key(i, i % 4 == 0));
        ASSERT_TRUE(indexed.push(keys.back()));
        ASSERT_TRUE(searched.push_unreached(keys.back()));
      }
    }
    const int pops = static_cast<int>(random() % (depth + 1));
    for (int i = 0; i < pops; ++i) {
      indexed.pop();
      searched.pop();
    }
    ASSERT_EQ(indexed.size(), searched.size());
    for (int i = 0; i < 45; ++i) {
      for (bool attribute : {false, true}) {
        const OutputKey probe = key(i, attribute);
        EXPECT_EQ(indexed.contains(probe), searched.contains(probe)) << round << " " << i;
      }
      for (size_t catalog : {0u, 1u}) {
        const std::string term = "t" + std::to_string(i);
        EXPECT_EQ(indexed.contains_term(term, catalog), searched.contains_term(term, catalog)) << round << " " << i;
      }
    }
  }
}

TEST(ReferenceStack, CyclesAndDepthPastTheFramesInPlace) {
  ReferenceStack stack;
  std::deque<OutputKey> keys;
  for (int i = 0; i < 20; ++i) {
    keys.push_back(key(i));
    ASSERT_TRUE(stack.push(keys.back()));
  }
  const OutputKey again = key(12);
  auto cycle = stack.push(again);
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error().code, "I18N_REFERENCE_CYCLE");
  EXPECT_EQ(cycle.error().message, "public reference cycle reaches m12");
  for (int i = 20; i < static_cast<int>(kReferenceDepthLimit); ++i) {
    keys.push_back(key(i));
    ASSERT_TRUE(stack.push_unreached(keys.back()));
  }
  keys.push_back(key(1000));
  auto deep = stack.push_unreached(keys.back());
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().code, "I18N_REFERENCE_DEPTH");
  EXPECT_EQ(deep.error().message, "reference chain through m1000 is deeper than 256");
  // A pop takes the frame out of the index: the key may be pushed again.
  for (int i = 0; i < 230; ++i) stack.pop();
  EXPECT_EQ(stack.size(), 26u);
  EXPECT_FALSE(stack.contains(key(30)));
  EXPECT_TRUE(stack.contains(key(25)));
  stack.clear();
  EXPECT_FALSE(stack.contains(key(3)));
  EXPECT_TRUE(stack.push(keys[3]));
}

}  // namespace
}  // namespace tolvo::i18n
