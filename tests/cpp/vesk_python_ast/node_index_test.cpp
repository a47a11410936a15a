// Node indices: the stored form, the unset value and the two stops.
#include "vesk_python_ast/node_index.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace {

using vesk::NodeIndex;
using vesk::test_support::stop_message;

TEST(NodeIndex, StoresIndexPlusOne) {
  // The default cell holds 0xFFFFFFFE, the one stored value here that reads back as no index.
  EXPECT_EQ(NodeIndex().stored(), 0xFFFFFFFEu);
  EXPECT_EQ(NodeIndex().get(), std::nullopt);

  struct Case {
    uint32_t index;
    uint32_t stored;
  } cases[] = {{0, 1}, {6, 7}, {0xFFFFFFFC, 0xFFFFFFFD}, {0xFFFFFFFE, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    NodeIndex index = NodeIndex::from_index(c.index);
    EXPECT_EQ(index.stored(), c.stored);
    EXPECT_EQ(index.get(), c.index);
  }
}

TEST(NodeIndex, IndicesWhoseStoredFormIsReservedStop) {
  // 0xFFFFFFFD plus one would be 0xFFFFFFFE, the unset value, and 0xFFFFFFFF plus one would wrap
  // to 0. The index between them, 0xFFFFFFFE, is stored as 0xFFFFFFFF and stays valid.
  EXPECT_EQ(stop_message([] { NodeIndex::from_index(0xFFFFFFFD); }), "exceeded maximum `NodeIndex`");
  EXPECT_EQ(stop_message([] { NodeIndex::from_index(0xFFFFFFFF); }), "exceeded maximum `NodeIndex`");
}

TEST(NodeIndex, IsACellSetThroughConstReferences) {
  const NodeIndex index;
  index.set(NodeIndex::from_index(41));
  EXPECT_EQ(index.get(), 41u);
  NodeIndex copy = index;
  EXPECT_EQ(copy.stored(), 42u);
}

}  // namespace
