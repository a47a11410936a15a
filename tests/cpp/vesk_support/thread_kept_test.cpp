#include "vesk_support/thread_kept.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// Asks for a loan from a thread-local object's destructor, which may run
// after the thread's kept values are gone.
struct AsksAtThreadEnd {
  bool* refused;
  ~AsksAtThreadEnd() { *refused = !ThreadKept<Counted>::lend(); }
};

TEST(ThreadKept, TheKeptValueGoesWithItsThreadAndLaterLoansAreRefused) {
  const int destroyed_before = Counted::destroyed;
  bool refused = false;
  std::thread([&] {
    // Made before the kept value, so destroyed after it.
    thread_local AsksAtThreadEnd asks{&refused};
    (void)asks;
    const ThreadKept<Counted>::Lease lease = ThreadKept<Counted>::lend();
    ASSERT_TRUE(lease);
  }).join();
  EXPECT_EQ(Counted::destroyed - destroyed_before, 1);
  EXPECT_TRUE(refused);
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

// Another kept type, which the thread of the next test never makes before
// its end.
struct MadeLate : Counted {};

TEST(ThreadKept, FromAThreadExitHookEveryValueIsFreshAndNothingOutlivesTheCall) {
  const int made_before = Counted::made;
  const int destroyed_before = Counted::destroyed;
  bool loan_refused = false, late_loan_refused = false, shared_gone = false, late_shared_gone = false;
  bool scratch_fresh = false;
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
      });
  EXPECT_TRUE(loan_refused);
  EXPECT_TRUE(shared_gone);
  EXPECT_TRUE(late_loan_refused);
  EXPECT_TRUE(late_shared_gone);
  EXPECT_TRUE(scratch_fresh);
  // The kept value of the thread and the hook's fresh one, both destroyed.
  EXPECT_EQ(Counted::made - made_before, 2);
  EXPECT_EQ(Counted::destroyed - destroyed_before, 2);
}

}  // namespace
}  // namespace vesk
