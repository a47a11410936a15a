// The per-thread heap tracker: the set of shared allocations already counted
// during an accounting run, so that an allocation reached from several values
// counts once.
//
// Each thread has its own tracker, created on first use and destroyed with
// the thread. Access is exclusive: a use while another use on the same thread
// is still open, or after the thread's tracker has been destroyed, stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace vesk::memory {

/// The addresses of the shared allocations counted so far, hashed with a
/// seed drawn at random for each set.
class SeenAllocations {
 public:
  SeenAllocations();
  /// Whether `address` was not in the set (it is now).
  bool insert(const void* address) { return seen_.insert(reinterpret_cast<uintptr_t>(address)).second; }

 private:
  struct SeededHash {
    uint64_t seed;
    size_t operator()(uintptr_t address) const;
  };
  std::unordered_set<uintptr_t, SeededHash> seen_;
};

/// Exclusive use of the calling thread's tracker while the object lives.
/// Stops with "heap tracker is already in use on this thread" when another
/// borrow on this thread is open, and with "heap tracker used after its
/// thread's storage was destroyed" at thread exit after the tracker is gone.
class TrackerBorrow {
 public:
  TrackerBorrow();
  ~TrackerBorrow();
  TrackerBorrow(const TrackerBorrow&) = delete;
  TrackerBorrow& operator=(const TrackerBorrow&) = delete;

  /// The set of the run in progress, or null outside a run.
  SeenAllocations* run_set() const;
  /// Installs `set` as the run's set (null ends the run); returns the
  /// previous one.
  SeenAllocations* exchange_run_set(SeenAllocations* set) const;
};

/// An accounting run on the calling thread: installs a fresh set for the
/// object's life and removes it afterwards. Runs do not nest.
class AccountingRun {
 public:
  AccountingRun();
  ~AccountingRun();
  AccountingRun(const AccountingRun&) = delete;
  AccountingRun& operator=(const AccountingRun&) = delete;

 private:
  SeenAllocations set_;
};

/// Whether an accounting run is in progress on this thread.
bool in_accounting_run();

/// Counts a shared allocation at `address` whose payload measures
/// `payload_bytes()` (its inline size plus its heap bytes): inside a run,
/// only the first time the address is reached; outside a run, every time.
template <class F>
size_t shared_allocation(const void* address, F&& payload_bytes) {
  bool count;
  {
    TrackerBorrow tracker;
    SeenAllocations* set = tracker.run_set();
    count = set == nullptr || set->insert(address);
  }
  return count ? payload_bytes() : 0;
}

/// Measures with a set of its own installed in place of the run's (if any),
/// discarded afterwards: within `measure`, an allocation reached twice
/// counts once, and the run's set is neither read nor extended.
template <class F>
size_t with_own_set(F&& measure) {
  SeenAllocations own;
  SeenAllocations* outer;
  {
    TrackerBorrow tracker;
    outer = tracker.exchange_run_set(&own);
  }
  struct Restore {
    SeenAllocations* outer;
    ~Restore() {
      TrackerBorrow tracker;
      tracker.exchange_run_set(outer);
    }
  } restore{outer};
  return measure();
}

/// A top-level shared value (a SourceText, a LineIndex): inside a run,
/// counted once per run; outside a run, measured with a fresh set of its own.
template <class F>
size_t shared_value(const void* address, F&& payload_bytes) {
  if (in_accounting_run()) return shared_allocation(address, payload_bytes);
  return with_own_set([&] { return shared_allocation(address, payload_bytes); });
}

}  // namespace vesk::memory
