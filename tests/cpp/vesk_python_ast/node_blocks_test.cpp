// Node blocks are cut in order from per-thread chunks, a thread's emptied
// chunk is reused from its start, and every chunk goes back to the allocator
// once its last block is freed, whichever thread frees it and whether or not
// its own thread has ended.
#include "vesk_python_ast/node_blocks.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "test_support/allocation_counter.h"
#include "test_support/thread_exit.h"
#include "vesk_python_ast/expr.h"

namespace {

using namespace vesk;

constexpr bool kChunksOff = !detail::kNodeChunksEnabled;

PyExpr call_of_names(int arguments) {
  ThinList<PyExpr> args;
  for (int i = 0; i < arguments; ++i) args.push_back(ExprName{.range = TextRange(0, 1), .id = Name("a")});
  return ExprCall{.func = ExprName{.range = TextRange(0, 1), .id = Name("f")},
                  .arguments = Arguments{.args = std::move(args)}};
}

// A call of `arguments` arguments `await a`: releasing it queues the boxed
// names of all of them at once.
PyExpr call_of_awaits(int arguments) {
  ThinList<PyExpr> args;
  for (int i = 0; i < arguments; ++i) {
    args.push_back(ExprAwait{.range = TextRange(0, 7), .value = ExprName{.range = TextRange(6, 7), .id = Name("a")}});
  }
  return ExprCall{.func = ExprName{.range = TextRange(0, 1), .id = Name("f")},
                  .arguments = Arguments{.args = std::move(args)}};
}

// The bytes live on this thread once its release queue has had a nested
// release (the queue keeps its small buffer).
long long live_bytes_after_warm_release() {
  { PyExpr warm = ExprAwait{.value = call_of_names(2)}; }
  return tolvo_test::live_heap_bytes();
}

// Runs `work` on a thread of its own, whose chunks start empty.
template <class F>
void on_fresh_thread(F work) {
  std::thread(work).join();
}

TEST(NodeBlocks, BlockSizesThatGoToChunks) {
  static_assert(detail::kChunkBlock<PyExpr> == detail::kNodeChunksEnabled);
  static_assert(detail::kChunkBlock<char[24]> == detail::kNodeChunksEnabled);
  static_assert(!detail::kChunkBlock<char[detail::kNodeBlockMax + 8]>);
}

TEST(NodeBlocks, BlocksAreCutInOrderAndAnEmptiedChunkIsReused) {
  if (kChunksOff) GTEST_SKIP() << "blocks go straight to the allocator under AddressSanitizer";
  on_fresh_thread([] {
    const char* first;
    {
      Box<PyExpr> a(ExprName{.id = Name("a")});
      Box<PyExpr> b(ExprName{.id = Name("b")});
      first = reinterpret_cast<const char*>(a.get());
      EXPECT_EQ(reinterpret_cast<const char*>(b.get()), first + sizeof(PyExpr));
    }
    // Everything of the chunk is back: the next block starts it again, and a
    // tree built, dropped and built again takes nothing from the allocator,
    // its list blocks included.
    Box<PyExpr> again(ExprName{.id = Name("c")});
    EXPECT_EQ(reinterpret_cast<const char*>(again.get()), first);
    { PyExpr warm = ExprAwait{.value = call_of_names(8)}; }
    const long allocations = tolvo_test::allocations_during([] {
      PyExpr tree = ExprAwait{.value = call_of_names(8)};
      EXPECT_EQ(tree.as<ExprAwait>().value->as<ExprCall>().arguments.args.size(), 8u);
    });
    EXPECT_EQ(allocations, 0);
  });
}

TEST(NodeBlocks, LargeListBlocksComeFromTheAllocator) {
  static_assert(8 + 200 * sizeof(PyExpr) > detail::kNodeBlockMax);
  const long allocations = tolvo_test::allocations_during([] {
    ThinList<PyExpr> wide;
    wide.reserve(200);
  });
  EXPECT_EQ(allocations, 1);
}

TEST(NodeBlocks, ABlockKeepsItsChunkUntilItIsFreed) {
  // A thread fills several chunks and ends holding one box; the box, freed
  // on another thread after that, takes the last chunk with it.
  const long long before = live_bytes_after_warm_release();
  std::vector<PyExpr> kept;
  on_fresh_thread([&] {
    std::vector<PyExpr> trees;
    for (int i = 0; i < 2000; ++i) trees.push_back(call_of_names(3));
    kept.push_back(ExprAwait{.value = call_of_names(2)});
  });
  EXPECT_GT(tolvo_test::live_heap_bytes(), before);
  kept.clear();
  kept.shrink_to_fit();
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

TEST(NodeBlocks, BlocksFreedByAnotherThreadWhileTheirChunkIsCurrent) {
  // The other thread gives back blocks of the chunk the owner is still
  // cutting from; the owner then empties the chunk of its own blocks and
  // goes on with new trees, and at its end nothing stays live.
  const long long before = live_bytes_after_warm_release();
  {
    std::promise<PyExpr> built;
    std::promise<void> released;
    std::thread owner([&] {
      PyExpr mine = call_of_names(4);
      built.set_value(call_of_names(5));
      released.get_future().wait();
      { PyExpr dropped = std::move(mine); }
      for (int i = 0; i < 100; ++i) PyExpr more = call_of_names(i % 7);
      PyExpr last = call_of_names(3);
      EXPECT_EQ(last.as<ExprCall>().arguments.args.size(), 3u);
    });
    { PyExpr theirs = built.get_future().get(); }
    released.set_value();
    owner.join();
  }
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

TEST(NodeBlocks, ThreadsFreeingEachOthersTreesLeaveNothingLive) {
  // Four threads build trees without pause and hand every other one to the
  // next thread, which frees it while its maker goes on cutting from (and
  // emptying) the same chunks. A chunk freed too early or twice corrupts a
  // live tree or the heap; one never freed stays live.
  const long long before = live_bytes_after_warm_release();
  {
    constexpr int kThreads = 4;
    constexpr int kTrees = 20000;
    std::mutex mutex;
    std::vector<PyExpr> inbox[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<PyExpr> mine;
        for (int i = 0; i < kTrees; ++i) {
          PyExpr tree = call_of_names(i % 9);
          if (i % 2 == 0) {
            std::lock_guard lock(mutex);
            inbox[(t + 1) % kThreads].push_back(std::move(tree));
          } else if (i % 3 == 0) {
            mine.push_back(std::move(tree));
          }
          if (i % 64 == 0) {
            std::vector<PyExpr> received;
            {
              std::lock_guard lock(mutex);
              received.swap(inbox[t]);
            }
            for (const PyExpr& r : received) ASSERT_EQ(r.as<ExprCall>().func->as<ExprName>().id.view(), "f");
          }
        }
        // mine[k] was made at i = 6k + 3.
        for (size_t k = 0; k < mine.size(); ++k)
          ASSERT_EQ(mine[k].as<ExprCall>().arguments.args.size(), static_cast<uint32_t>((6 * k + 3) % 9));
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (auto& box : inbox) box.clear();
  }
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

// Releases trees from a thread-local object constructed before the thread's
// chunk cursor and release queue, so destroyed after both at thread exit.
struct ReleasedAtThreadExit {
  std::vector<PyExpr> trees;
  ~ReleasedAtThreadExit() {
    trees.clear();
    // Blocks made after the cursor is gone are freed too.
    PyExpr late = call_of_names(2);
  }
};

TEST(NodeBlocks, TreesReleasedAfterTheCursorAndQueueAtThreadExit) {
  const long long before = tolvo_test::live_heap_bytes();
  on_fresh_thread([] {
    thread_local ReleasedAtThreadExit late;
    late.trees.push_back(call_of_names(5));
    for (int i = 0; i < 10; ++i) PyExpr dropped = call_of_names(5);
    late.trees.push_back(ExprAwait{.value = call_of_names(2)});
  });
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

TEST(NodeBlocks, TreesBuiltAndReleasedFromAThreadExitHookLeaveNothingLive) {
  // The hook runs in the round after the thread's cursor and queue went:
  // its blocks take chunks of their own and its nested releases a list of
  // its own.
  const long long before = tolvo_test::live_heap_bytes();
  tolvo_test::run_then_at_thread_exit([] { PyExpr warm = ExprAwait{.value = call_of_names(5)}; },
                                      [] {
                                        std::vector<PyExpr> trees;
                                        for (int i = 0; i < 10; ++i) trees.push_back(ExprAwait{.value = call_of_names(5)});
                                      },
                                      2);
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

TEST(NodeBlocks, AThreadWhoseFirstTreeComesFromItsExitHookLeavesNothingLive) {
  // The hook cuts the thread's first chunk and makes its first release, with
  // a queue grown past its first room: both go when the thread ends.
  const long long before = live_bytes_after_warm_release();
  for (int round = 1; round < PTHREAD_DESTRUCTOR_ITERATIONS; ++round) {
    size_t trees = 0;
    tolvo_test::run_then_at_thread_exit([] {}, [&] {
      std::vector<PyExpr> kept;
      for (int i = 0; i < 10; ++i) kept.push_back(call_of_awaits(100));
      trees = kept.size();
    }, round);
    EXPECT_EQ(trees, 10u);
    EXPECT_EQ(tolvo_test::live_heap_bytes(), before) << "round " << round;
  }
}

TEST(NodeBlocks, AThreadWhoseFirstChunkCouldNotBeHadBuildsAgainAndEnds) {
  // The thread's first chunk fails once; its next tree takes the chunk, and
  // the thread's end retires it once.
  if (kChunksOff) GTEST_SKIP() << "blocks go straight to the allocator under AddressSanitizer";
  const long long before = live_bytes_after_warm_release();
  bool failed = false;
  uint32_t arguments = 0;
  const bool ended = tolvo_test::ends_within(
      [&] {
        tolvo_test::fail_next_allocation_of(detail::kNodeChunkBytes);
        try {
          PyExpr lost = call_of_names(3);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
        const PyExpr tree = ExprAwait{.value = call_of_names(4)};
        arguments = tree.as<ExprAwait>().value->as<ExprCall>().arguments.args.size();
      },
      60);
  ASSERT_TRUE(ended) << "the thread did not end";
  EXPECT_TRUE(failed);
  EXPECT_EQ(arguments, 4u);
  EXPECT_EQ(tolvo_test::live_heap_bytes(), before);
}

}  // namespace
