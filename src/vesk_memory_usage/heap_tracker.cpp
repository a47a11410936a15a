// The per-thread heap tracker and its exclusive borrows.
#include "vesk_memory_usage/heap_tracker.h"

#include <cstdio>
#include <random>

#include "vesk_support/stop.h"

namespace vesk::memory {
namespace {

enum class TrackerState : uint8_t { NotCreated, Alive, Destroyed };

// Trivially destructible, so it stays readable while the thread's other
// objects are destroyed.
thread_local TrackerState tracker_state = TrackerState::NotCreated;

struct Tracker {
  Tracker() { tracker_state = TrackerState::Alive; }
  ~Tracker() { tracker_state = TrackerState::Destroyed; }
  SeenAllocations* run_set = nullptr;
  bool borrowed = false;
};

Tracker& tracker() {
  if (tracker_state == TrackerState::Destroyed) {
    // Reached from a destructor at thread exit, where the stop cannot be
    // caught: the message goes to the error stream first.
    constexpr const char* kMessage = "heap tracker used after its thread's storage was destroyed";
    std::fprintf(stderr, "%s\n", kMessage);
    stop(kMessage);
  }
  thread_local Tracker instance;
  return instance;
}

// A fresh seed for each set: a per-thread splitmix64 sequence started from
// the system's random source, so that a set costs no system call.
uint64_t random_seed() {
  thread_local uint64_t state = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

SeenAllocations::SeenAllocations() : seen_(0, SeededHash{random_seed()}) {}

size_t SeenAllocations::SeededHash::operator()(uintptr_t address) const {
  uint64_t x = (address ^ seed) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(x ^ (x >> 29));
}

TrackerBorrow::TrackerBorrow() {
  Tracker& t = tracker();
  if (t.borrowed) stop("heap tracker is already in use on this thread");
  t.borrowed = true;
}

TrackerBorrow::~TrackerBorrow() { tracker().borrowed = false; }

SeenAllocations* TrackerBorrow::run_set() const { return tracker().run_set; }

SeenAllocations* TrackerBorrow::exchange_run_set(SeenAllocations* set) const {
  SeenAllocations* previous = tracker().run_set;
  tracker().run_set = set;
  return previous;
}

AccountingRun::AccountingRun() {
  TrackerBorrow borrow;
  if (borrow.run_set() != nullptr) stop("an accounting run is already in progress on this thread");
  borrow.exchange_run_set(&set_);
}

AccountingRun::~AccountingRun() {
  TrackerBorrow borrow;
  borrow.exchange_run_set(nullptr);
}

bool in_accounting_run() {
  TrackerBorrow borrow;
  return borrow.run_set() != nullptr;
}

}  // namespace vesk::memory
