// The comments map: in-order runs, detaching interleaved nodes, lookups and
// the shared formatted flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_python_formatter/comments/map.h"

namespace {

using vesk::CommentsMap;
using vesk::NodeRef;
using vesk::SourceComment;

// Makes a one-byte comment that the tests recognise by its start alone. The position is the same
// for each, so it plays no part in telling them apart.
SourceComment comment(vesk::TextSize at) {
  return SourceComment{vesk::SourceCodeSlice{at, at + 1}, vesk::LinePosition::OwnLine, false};
}

// The starts of the comments of a run.
std::vector<vesk::TextSize> starts(std::span<const SourceComment> comments) {
  std::vector<vesk::TextSize> out;
  for (const SourceComment& c : comments) out.push_back(c.slice.start);
  return out;
}

using Starts = std::vector<vesk::TextSize>;

// Two nodes of the same kind, told apart by address. The map refers to them by that address, so
// they must stay in place while lookups are made.
struct Nodes {
  vesk::StmtPass a, b;
};

TEST(CommentsMap, NodeWithoutCommentsHasThreeEmptyRuns) {
  // Const on purpose: a lookup of an unknown node has to work without adding an entry.
  const CommentsMap map;
  Nodes n;
  const auto all = map.leading_dangling_trailing(NodeRef(n.a));
  EXPECT_TRUE(all.leading.empty() && all.dangling.empty() && all.trailing.empty());
  EXPECT_TRUE(map.empty());
}

TEST(CommentsMap, LeadingThenTrailingStayInOrder) {
  CommentsMap map;
  Nodes n;
  map.add_leading(NodeRef(n.a), comment(1));
  map.add_leading(NodeRef(n.a), comment(2));
  map.add_trailing(NodeRef(n.a), comment(3));
  // Comments added in the order leading, dangling, trailing can be appended to the common vector,
  // so the node needs no storage of its own.
  EXPECT_EQ(map.detached_count(), 0u);
  EXPECT_EQ(starts(map.leading_comments(NodeRef(n.a))), (Starts{1, 2}));
  EXPECT_TRUE(map.dangling_comments(NodeRef(n.a)).empty());
  EXPECT_EQ(starts(map.trailing_comments_of(NodeRef(n.a))), (Starts{3}));
  // The runs are adjacent in the common vector.
  EXPECT_EQ(map.leading_comments(NodeRef(n.a)).data() + 2, map.trailing_comments_of(NodeRef(n.a)).data());
}

TEST(CommentsMap, InterleavedNodeIsDetached) {
  CommentsMap map;
  Nodes n;
  map.add_leading(NodeRef(n.a), comment(1));
  map.add_leading(NodeRef(n.b), comment(2));
  // By now the comment of b sits behind that of a in the common vector, so another comment for a
  // cannot be appended next to its first. Node a is detached at this point, while b stays where it
  // is.
  map.add_trailing(NodeRef(n.a), comment(3));
  // Goes to the node that is already detached, so the count remains 1.
  map.add_trailing(NodeRef(n.a), comment(4));
  EXPECT_EQ(map.detached_count(), 1u);
  EXPECT_EQ(starts(map.leading_comments(NodeRef(n.a))), (Starts{1}));
  EXPECT_EQ(starts(map.trailing_comments_of(NodeRef(n.a))), (Starts{3, 4}));
  EXPECT_EQ(starts(map.leading_comments(NodeRef(n.b))), (Starts{2}));
}

TEST(CommentsMap, DanglingThenTrailingStayInOrder) {
  CommentsMap map;
  Nodes n;
  map.add_dangling(NodeRef(n.a), comment(1));
  map.add_dangling(NodeRef(n.a), comment(2));
  map.add_trailing(NodeRef(n.a), comment(3));
  EXPECT_EQ(map.detached_count(), 0u);
  EXPECT_TRUE(map.leading_comments(NodeRef(n.a)).empty());
  EXPECT_EQ(starts(map.dangling_comments(NodeRef(n.a))), (Starts{1, 2}));
  EXPECT_EQ(starts(map.trailing_comments_of(NodeRef(n.a))), (Starts{3}));
}

TEST(CommentsMap, DanglingThenLeadingIsDetached) {
  CommentsMap map;
  Nodes n;
  map.add_dangling(NodeRef(n.a), comment(1));
  // Needs no second node to force detaching: a leading comment belongs before the dangling one
  // already stored, and appending would put it behind.
  map.add_leading(NodeRef(n.a), comment(2));
  EXPECT_EQ(map.detached_count(), 1u);
  EXPECT_EQ(starts(map.leading_comments(NodeRef(n.a))), (Starts{2}));
  EXPECT_EQ(starts(map.dangling_comments(NodeRef(n.a))), (Starts{1}));
  EXPECT_TRUE(map.trailing_comments_of(NodeRef(n.a)).empty());
}

TEST(CommentsMap, TrailingOnlyAndNodesKeyedByKindAndAddress) {
  CommentsMap map;
  Nodes n;
  map.add_trailing(NodeRef(n.a), comment(1));
  map.add_trailing(NodeRef(n.a), comment(2));
  // Node a gets nothing more after this, so the entry for b can follow it without disturbing its
  // run.
  map.add_dangling(NodeRef(n.b), comment(3));
  EXPECT_EQ(starts(map.trailing_comments_of(NodeRef(n.a))), (Starts{1, 2}));
  EXPECT_TRUE(map.leading_comments(NodeRef(n.a)).empty());
  EXPECT_EQ(starts(map.dangling_comments(NodeRef(n.b))), (Starts{3}));
  // Counts comments and not nodes: two for a and one for b.
  EXPECT_EQ(map.size(), 3u);
}

TEST(CommentsMap, FormattedFlagIsSharedByEveryLookup) {
  CommentsMap map;
  Nodes n;
  map.add_leading(NodeRef(n.a), comment(1));
  map.add_trailing(NodeRef(n.a), comment(2));
  const vesk::SharedComments shared(std::move(map));
  // The copy refers to the same map, which the use count of 2 confirms, so a mark made through one
  // is visible through the other.
  const vesk::SharedComments other = shared;
  EXPECT_EQ(shared.use_count(), 2u);
  // The lookup returns const comments, and the flag can still be set through them. Only this
  // comment is marked; the trailing one of the same node keeps its own flag.
  shared->leading_comments(NodeRef(n.a))[0].mark_formatted();
  EXPECT_TRUE(other->leading_comments(NodeRef(n.a))[0].formatted);
  EXPECT_FALSE(other->trailing_comments_of(NodeRef(n.a))[0].formatted);
  // A default-constructed object still has a map that can be read, and it is empty.
  EXPECT_TRUE(vesk::SharedComments().map().empty());
}

}  // namespace
