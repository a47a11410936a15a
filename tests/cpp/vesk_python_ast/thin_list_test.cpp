// ThinList: one pointer, one block, one shared header for every empty list.
#include "vesk_python_ast/thin_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tree_fixture.h"

namespace {

using vesk::ThinList;

// Counts live instances, to see that every element is destroyed once.
struct Counted {
  static inline int live = 0;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  // The source of a move is still destroyed later and lowers the count then, so the new object has
  // to raise it. Declaring this constructor also removes copying, so the list must move its
  // elements.
  Counted(Counted&& other) noexcept : value(other.value) { ++live; }
  ~Counted() { --live; }
};

TEST(ThinList, EmptyListsShareOneHeaderAndAllocateNothing) {
  ThinList<int> a;
  ThinList<std::string> b;
  EXPECT_EQ(sizeof(a), sizeof(void*));
  EXPECT_EQ(a.header(), ThinList<int>::shared_empty_header());
  // The header is shared even between lists of different element types.
  EXPECT_EQ(b.header(), a.header());
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  EXPECT_EQ(a.last(), nullptr);

  ThinList<int> moved = std::move(a);
  EXPECT_EQ(moved.header(), ThinList<int>::shared_empty_header());
  ThinList<int> none_of = ThinList<int>::of();
  EXPECT_EQ(none_of.header(), ThinList<int>::shared_empty_header());
}

TEST(ThinList, GrowsKeepingElementsInOrder) {
  ThinList<std::string> list;
  for (int i = 0; i < 100; ++i) list.push_back(std::to_string(i));
  ASSERT_EQ(list.size(), 100u);
  EXPECT_GE(list.capacity(), 100u);
  for (uint32_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], std::to_string(i));
  EXPECT_EQ(list.front(), "0");
  // `last()` returns a pointer, null for an empty list, so it is dereferenced here, unlike
  // `front()`.
  EXPECT_EQ(*list.last(), "99");

  ThinList<std::string> exact = ThinList<std::string>::of(std::string("a"), std::string("b"));
  EXPECT_EQ(exact.capacity(), 2u);  // one allocation of the exact size
}

TEST(ThinList, DestroysEveryElementOnce) {
  // The count is static and outlives a single test, so the checks below only hold if it starts at
  // zero.
  ASSERT_EQ(Counted::live, 0);
  {
    ThinList<Counted> list;
    for (int i = 0; i < 37; ++i) list.emplace_back(i);
    EXPECT_EQ(Counted::live, 37);
    ThinList<Counted> other = ThinList<Counted>::of(Counted(1), Counted(2));
    // The count goes from 39 to 37: the two old elements are destroyed, and the 37 others change
    // owner without being duplicated.
    other = std::move(list);  // releases the two elements it held
    EXPECT_EQ(Counted::live, 37);
    EXPECT_EQ(other[36].value, 36);
  }
  EXPECT_EQ(Counted::live, 0);
}

}  // namespace
