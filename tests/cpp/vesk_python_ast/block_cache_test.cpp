// Freed node blocks are reused on their thread, kept in bounded numbers, and
// handed back to the allocator once the thread's cache is gone; trees released
// at thread exit after the cache and the release queue are freed in full.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support/allocation_counter.h"
#include "vesk_python_ast/block_cache.h"
#include "vesk_python_ast/expr.h"

namespace {

using namespace vesk;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheOff = true;
#else
constexpr bool kCacheOff = false;
#endif

PyExpr call_of_names(int arguments) {
  ThinList<PyExpr> args;
  for (int i = 0; i < arguments; ++i) args.push_back(ExprName{.range = TextRange(0, 1), .id = Name("a")});
  return ExprCall{.func = ExprName{.range = TextRange(0, 1), .id = Name("f")},
                  .arguments = Arguments{.args = std::move(args)}};
}

TEST(BlockCache, ExpressionBoxesAreCachedSizes) {
  static_assert(detail::kCachedBlock<PyExpr>);
  static_assert(!detail::kCachedBlock<char[24]>);  // not a multiple of 16
  static_assert(!detail::kCachedBlock<char[144]>);  // above the largest size
}

TEST(BlockCache, ReleasedBoxesAreReusedWithoutTheAllocator) {
  if (kCacheOff) GTEST_SKIP() << "blocks go straight to the allocator under AddressSanitizer";
  // A box freed on this thread is the next box of its size.
  const void* first;
  {
    Box<PyExpr> box(ExprName{.id = Name("a")});
    first = box.get();
  }
  Box<PyExpr> again(ExprName{.id = Name("b")});
  EXPECT_EQ(again.get(), first);
  // Building and dropping a tree of the same shape again takes no boxes from
  // the allocator: only its list block.
  { PyExpr warm = ExprAwait{.value = call_of_names(3)}; }
  const long allocations = tolvo_test::allocations_during([] {
    PyExpr tree = ExprAwait{.value = call_of_names(3)};
    EXPECT_EQ(tree.as<ExprAwait>().value->as<ExprCall>().arguments.args.size(), 3u);
  });
  EXPECT_EQ(allocations, 1);
}

TEST(BlockCache, OnlyAFewHundredBlocksAreKept) {
  if (kCacheOff) GTEST_SKIP() << "blocks go straight to the allocator under AddressSanitizer";
  // A wide tree released at once keeps a bounded number of its blocks: most
  // go back to the allocator, so building it again allocates most again.
  auto wide = [] {
    ThinList<PyExpr> elts;
    for (int i = 0; i < 4000; ++i) elts.push_back(ExprStarred{.value = ExprName{.id = Name("a")}});
    return PyExpr(ExprList{.elts = std::move(elts)});
  };
  { PyExpr first = wide(); }
  const long allocations = tolvo_test::allocations_during([&] { PyExpr second = wide(); });
  EXPECT_GT(allocations, 3000);
}

// Releases trees from a thread-local object constructed before the thread's
// block cache and release queue, so destroyed after both at thread exit.
struct ReleasedAtThreadExit {
  std::vector<PyExpr> trees;
  ~ReleasedAtThreadExit() { trees.clear(); }
};

TEST(BlockCache, TreesReleasedAfterTheCacheAndQueueAtThreadExit) {
  // The thread's cache frees what it kept when the thread ends, and trees
  // released after the cache and the release queue are gone still go back
  // to the allocator: nothing of the thread stays live.
  const long long before = tolvo_test::live_heap_bytes();
  std::thread worker([] {
    thread_local ReleasedAtThreadExit late;
    late.trees.push_back(call_of_names(5));
    for (int i = 0; i < 10; ++i) PyExpr dropped = call_of_names(5);
    late.trees.push_back(ExprAwait{.value = call_of_names(2)});
  });
  worker.join();
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

}  // namespace
