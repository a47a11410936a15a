// The heap tracker: shared allocations once per run and every time outside
// one, sets of their own, one tracker per thread, and the two stops.
#include "vesk_memory_usage/heap_tracker.h"

#include <gtest/gtest.h>

#include <thread>

#include "../vesk_source_file/stop_message.h"
#include "vesk_memory_usage/heap_size.h"

namespace {

using vesk_test::stop_message;
using vesk::memory::AccountingRun;
using vesk::memory::shared_allocation;
using vesk::memory::shared_value;
using vesk::memory::with_own_set;

const int kPayload = 0;
const int kOther = 0;
size_t payload() { return 100; }

TEST(HeapTracker, SharedAllocationsCountOncePerRun) {
  EXPECT_EQ(shared_allocation(&kPayload, payload) + shared_allocation(&kPayload, payload), 200u);
  {
    AccountingRun run;
    EXPECT_EQ(shared_allocation(&kPayload, payload), 100u);
    EXPECT_EQ(shared_allocation(&kPayload, payload), 0u);
    EXPECT_EQ(shared_allocation(&kOther, payload), 100u);
    // A set of its own neither reads nor extends the run's.
    EXPECT_EQ(with_own_set([] { return shared_allocation(&kPayload, payload) + shared_allocation(&kPayload, payload); }),
              100u);
    EXPECT_EQ(with_own_set([] { return shared_allocation(&kPayload, payload); }), 100u);
    EXPECT_EQ(shared_allocation(&kPayload, payload), 0u);
    EXPECT_EQ(shared_value(&kOther, payload), 0u);
  }
  // Outside a run a shared value has a set of its own: an allocation reached
  // twice within it counts once.
  EXPECT_EQ(shared_value(&kPayload, [] { return 1 + shared_allocation(&kOther, payload) +
                                                shared_allocation(&kOther, payload); }),
            101u);
  EXPECT_EQ(shared_value(&kPayload, payload), 100u);
}

TEST(HeapTracker, EachThreadHasItsOwnTracker) {
  AccountingRun run;
  EXPECT_EQ(shared_allocation(&kPayload, payload), 100u);
  size_t other_thread = 0;
  std::thread([&] {
    EXPECT_FALSE(vesk::memory::in_accounting_run());
    AccountingRun own;
    other_thread = shared_allocation(&kPayload, payload) + shared_allocation(&kPayload, payload);
  }).join();
  EXPECT_EQ(other_thread, 100u);
  EXPECT_EQ(shared_allocation(&kPayload, payload), 0u);
}

TEST(HeapTracker, ReentrantUseStops) {
  EXPECT_EQ(stop_message([] {
              vesk::memory::TrackerBorrow held;
              shared_allocation(&kPayload, payload);
            }),
            "heap tracker is already in use on this thread");
  // The failed use left the tracker free.
  EXPECT_EQ(shared_allocation(&kPayload, payload), 100u);
  EXPECT_EQ(stop_message([] {
              AccountingRun run;
              AccountingRun nested;
            }),
            "an accounting run is already in progress on this thread");
  EXPECT_FALSE(vesk::memory::in_accounting_run());
}

// Constructed before the thread's tracker, so destroyed after it.
struct MeasuresAtThreadExit {
  ~MeasuresAtThreadExit() { shared_allocation(&kPayload, payload); }
};

TEST(HeapTrackerDeathTest, UseAfterTheThreadsTrackerIsGoneStops) {
  EXPECT_DEATH(std::thread([] {
                 thread_local MeasuresAtThreadExit late;
                 (void)&late;
                 shared_allocation(&kPayload, payload);  // creates the tracker
               }).join(),
               "heap tracker used after its thread's storage was destroyed");
}

TEST(HeapSize, StringsCountTheirHeapCapacity) {
  EXPECT_EQ(vesk::memory::heap_bytes(std::string("short")), 0u);
  std::string long_text(40, 'x');
  EXPECT_EQ(vesk::memory::heap_bytes(long_text), long_text.capacity());
  EXPECT_EQ(vesk::memory::short_string_heap_bytes(false, 24), 0u);
  EXPECT_EQ(vesk::memory::short_string_heap_bytes(true, 25), 25u);
  std::vector<std::string> texts{std::string(40, 'y'), "z"};
  EXPECT_EQ(vesk::memory::heap_bytes(texts, [](const std::string& s) { return vesk::memory::heap_bytes(s); }),
            texts.capacity() * sizeof(std::string) + texts[0].capacity());
}

}  // namespace
