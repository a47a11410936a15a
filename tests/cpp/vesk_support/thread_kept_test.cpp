#include "vesk_support/thread_kept.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "test_support/thread_exit.h"

namespace vesk {
namespace {

// Counts the values made and destroyed, so that a test sees when the kept
// one of a thread goes.
struct Counted {
  static inline int made = 0;
  static inline int destroyed = 0;
  std::vector<int> values;
  Counted() { ++made; }
  ~Counted() { ++destroyed; }
};

void keep_small(Counted& kept) {
  if (kept.values.capacity() > 4) std::vector<int>().swap(kept.values);
  kept.values.clear();
}

TEST(ThreadKept, OneLoanAtATimeAndTheSameValueForTheNext) {
  std::thread([] {
    using Kept = ThreadKept<std::string>;
    const std::string* first = nullptr;
    {
      const Kept::Lease lease = Kept::lend();
      ASSERT_TRUE(lease);
      lease->assign("kept");
      first = &*lease;
      // A loan asked for while it is lent is refused.
      const Kept::Lease nested = Kept::lend();
      EXPECT_FALSE(nested);
    }
    const Kept::Lease again = Kept::lend();
    ASSERT_TRUE(again);
    EXPECT_EQ(&*again, first);
    EXPECT_EQ(*again, "kept");
  }).join();
}

TEST(ThreadKept, ScratchInsideScratchHasItsOwnValueAndOnlyTheKeptOneIsTrimmed) {
  std::thread([] {
    using Kept = ThreadKept<Counted>;
    const int made_before = Counted::made;
    {
      Kept::Scratch outer(&keep_small);
      EXPECT_TRUE(outer.kept());
      outer->values = {1, 2};
      {
        Kept::Scratch inner(&keep_small);
        EXPECT_FALSE(inner.kept());
        EXPECT_NE(&*inner, &*outer);
        EXPECT_TRUE(inner->values.empty());
        inner->values = {3};
      }
      EXPECT_EQ(outer->values, (std::vector<int>{1, 2}));
    }
    // The kept one was emptied by the trim and keeps its storage.
    {
      Kept::Scratch next(&keep_small);
      EXPECT_TRUE(next.kept());
      EXPECT_TRUE(next->values.empty());
      EXPECT_GE(next->values.capacity(), 2u);
      next->values.assign(100, 0);  // past the cap of keep_small
    }
    {
      Kept::Scratch next(&keep_small);
      EXPECT_EQ(next->values.capacity(), 0u);
    }
    EXPECT_EQ(Counted::made - made_before, 2);  // the kept one and the inner one
  }).join();
}

// Borrows the thread's kept value from a thread-local object's destructor,
// which runs before the thread's kept values are drained.
struct BorrowsAtThreadEnd {
  std::vector<int>* seen;
  ~BorrowsAtThreadEnd() {
    const ThreadKept<Counted>::Lease lease = ThreadKept<Counted>::lend();
    if (lease) *seen = lease->values;
  }
};

TEST(ThreadKept, ThreadLocalObjectsFindTheKeptValueWhichGoesAfterThem) {
  const int made_before = Counted::made;
  const int destroyed_before = Counted::destroyed;
  std::vector<int> seen;
  std::thread([&] {
    // Made before the kept value, so destroyed after it were both
    // thread-local objects.
    thread_local BorrowsAtThreadEnd borrows{&seen};
    (void)borrows;
    const ThreadKept<Counted>::Lease lease = ThreadKept<Counted>::lend();
    ASSERT_TRUE(lease);
    lease->values = {7, 8};
  }).join();
  EXPECT_EQ(seen, (std::vector<int>{7, 8}));
  EXPECT_EQ(Counted::made - made_before, 1);
  EXPECT_EQ(Counted::destroyed - destroyed_before, 1);
}

TEST(ThreadKept, SharedIsOneValueForEveryCallOfTheThread) {
  std::thread([] {
    using Memo = ThreadKept<std::vector<std::string>>;
    std::vector<std::string>* memo = Memo::shared();
    ASSERT_NE(memo, nullptr);
    memo->push_back("seen");
    // A nested call reads and extends the same memo.
    EXPECT_EQ(Memo::shared(), memo);
    EXPECT_EQ(Memo::shared()->front(), "seen");
  }).join();
}

TEST(ThreadKept, TheHeapMemoIsMadeOnceAndIsOnePerThread) {
  using Memo = std::vector<std::string>;
  Memo* main_memo = thread_memo<Memo>();
  ASSERT_NE(main_memo, nullptr);
  main_memo->push_back("main");
  EXPECT_EQ(thread_memo<Memo>(), main_memo);
  std::thread([main_memo] {
    Memo* memo = thread_memo<Memo>();
    ASSERT_NE(memo, nullptr);
    EXPECT_NE(memo, main_memo);
    EXPECT_TRUE(memo->empty());
  }).join();
  EXPECT_EQ(main_memo->size(), 1u);
}

// Kept types of the next test, each made by one use and asked for by the
// other.
struct LentFirst {};
struct SharedFirst {};

// The tests build with the checks of a checked build.
static_assert(kCheckedBuild);

TEST(ThreadKept, ATypeBothLentAndSharedStops) {
  std::thread([] {
    using vesk_test::stop_message;
    { EXPECT_TRUE(ThreadKept<LentFirst>::lend()); }
    EXPECT_EQ(stop_message([] { ThreadKept<LentFirst>::shared(); }), "a thread-kept type is both lent and shared");
    // The stopped call left the loan free.
    EXPECT_TRUE(ThreadKept<LentFirst>::lend());

    ASSERT_NE(ThreadKept<SharedFirst>::shared(), nullptr);
    EXPECT_EQ(stop_message([] { ThreadKept<SharedFirst>::lend(); }), "a thread-kept type is both lent and shared");
    EXPECT_EQ(stop_message([] { ThreadKept<SharedFirst>::Scratch scratch; }),
              "a thread-kept type is both lent and shared");
    EXPECT_NE(ThreadKept<SharedFirst>::shared(), nullptr);
  }).join();
}

// A link of the next test, in thread-local data as the links of kept state
// are, the number of its drains, and a kept type linked after it.
int link_drains = 0;
constinit thread_local KeptLink t_test_link{[] { ++link_drains; }, nullptr};
struct LinkedAfter {};

TEST(ThreadKept, ALinkLinkedTwiceStopsAndTheThreadStillEnds) {
  // Linked twice, the list would close into a loop and the thread's end
  // would never return.
  const int drains_before = link_drains;
  const bool ended = tolvo_test::ends_within(
      [] {
        using vesk_test::stop_message;
        ASSERT_TRUE(link_kept(t_test_link));
        EXPECT_EQ(stop_message([] { link_kept(t_test_link); }), "a kept link is already in its thread's list");
        // Also when it is no longer the newest.
        ASSERT_NE(ThreadKept<LinkedAfter>::shared(), nullptr);
        EXPECT_EQ(stop_message([] { link_kept(t_test_link); }), "a kept link is already in its thread's list");
      },
      60);
  ASSERT_TRUE(ended) << "the thread did not end";
  EXPECT_EQ(link_drains - drains_before, 1);
}

// Another kept type, which the thread of the next test never makes before
// its end.
struct MadeLate : Counted {};

TEST(ThreadKept, FromAnExitHookAfterTheDrainEveryValueIsFreshAndNothingOutlivesTheCall) {
  const int made_before = Counted::made;
  const int destroyed_before = Counted::destroyed;
  bool loan_refused = false, late_loan_refused = false, shared_gone = false, late_shared_gone = false;
  bool scratch_fresh = false;
  // The thread's first kept value sets the drain, which runs in the first
  // round of exit hooks; the hook runs in the second.
  tolvo_test::run_then_at_thread_exit(
      [] {
        ThreadKept<Counted>::Scratch scratch(&keep_small);
        scratch->values.assign(4, 1);
      },
      [&] {
        loan_refused = !ThreadKept<Counted>::lend();
        shared_gone = ThreadKept<Counted>::shared() == nullptr;
        // A type the thread never kept is not made now: nothing would
        // destroy it.
        late_loan_refused = !ThreadKept<MadeLate>::lend();
        late_shared_gone = ThreadKept<MadeLate>::shared() == nullptr;
        ThreadKept<MadeLate>::Scratch scratch;
        scratch->values.assign(100, 2);
        scratch_fresh = !scratch.kept();
      },
      2);
  EXPECT_TRUE(loan_refused);
  EXPECT_TRUE(shared_gone);
  EXPECT_TRUE(late_loan_refused);
  EXPECT_TRUE(late_shared_gone);
  EXPECT_TRUE(scratch_fresh);
  // The kept value of the thread and the hook's fresh one, both destroyed.
  EXPECT_EQ(Counted::made - made_before, 2);
  EXPECT_EQ(Counted::destroyed - destroyed_before, 2);
}

// Kept types that the threads of the next test first use from their exit
// hooks.
struct LentFirstInAHook : Counted {};
struct SharedFirstInAHook : Counted {};

TEST(ThreadKept, ValuesFirstMadeByAnExitHookGoWithTheThread) {
  // In every round of exit hooks but the C library's last one.
  for (int round = 1; round < PTHREAD_DESTRUCTOR_ITERATIONS; ++round) {
    const int made_before = Counted::made;
    const int destroyed_before = Counted::destroyed;
    bool lent = false, kept_again = false, shared = false;
    tolvo_test::run_then_at_thread_exit([] {}, [&] {
      {
        const ThreadKept<LentFirstInAHook>::Lease lease = ThreadKept<LentFirstInAHook>::lend();
        lent = static_cast<bool>(lease);
        if (lease) lease->values.assign(1000, 3);
      }
      // The hook's later calls find the same kept value.
      const ThreadKept<LentFirstInAHook>::Scratch scratch;
      kept_again = scratch.kept();
      shared = ThreadKept<SharedFirstInAHook>::shared() != nullptr;
    }, round);
    EXPECT_TRUE(lent) << "round " << round;
    EXPECT_TRUE(kept_again) << "round " << round;
    EXPECT_TRUE(shared) << "round " << round;
    EXPECT_EQ(Counted::made - made_before, 2) << "round " << round;
    EXPECT_EQ(Counted::destroyed - destroyed_before, 2) << "round " << round;
  }
}

}  // namespace
}  // namespace vesk
