// The release queue behind `release_block`.
#include "vesk_python_ast/release.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vesk_support/thread_kept.h"

namespace vesk::detail {
namespace {

struct PendingBlock {
  void* block;
  DestroyBlock destroy;
};

// Set when this thread's queue has been freed (at thread exit), or when the
// thread's kept values ended before its first release. Trivially
// destructible, so it stays readable while the thread ends, when a
// thread-local object's destructor or a thread-exit hook may still release a
// tree.
thread_local bool t_queue_gone = false;

// The blocks waiting for release on this thread: a stack grown by hand and
// trivially destructible (its room is freed when the thread ends), so that
// queueing a block is a few instructions with no call. It also holds the
// flags that tell a nested release from the outermost one and the thread's
// first release, so that a release looks up thread-local storage once.
struct ReleaseQueue {
  PendingBlock* items = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  // Set while the outermost release on this thread drains the queue; nested
  // releases only append.
  bool draining = false;
  // Set by the thread's first release, which links the queue into the
  // thread's kept values.
  bool linked = false;
};

constinit thread_local ReleaseQueue t_queue;

// Frees the queue's room when the thread ends, with the thread's kept
// values: after every thread-local object, which may own trees, and also
// when the thread's first release came from a thread-exit hook.
void free_queue_at_thread_end() noexcept {
  t_queue_gone = true;
  ReleaseQueue& queue = t_queue;
  delete[] queue.items;
  queue.items = nullptr;
  queue.size = queue.capacity = 0;
}

// The queue's link into the thread's kept values.
constinit thread_local KeptLink t_queue_link{&free_queue_at_thread_end, nullptr};

// A queue that grew past this many entries (a release of a very wide list)
// gives its memory back once drained.
constexpr std::size_t kKeptCapacity = 4096;

// After the queue is gone, the outermost release drains a list of its own,
// which nested releases find here.
thread_local std::vector<PendingBlock>* t_exit_pending = nullptr;

void release_after_queue(void* block, DestroyBlock destroy) noexcept {
  if (t_exit_pending != nullptr) {
    t_exit_pending->push_back({block, destroy});
    return;
  }
  std::vector<PendingBlock> pending;
  t_exit_pending = &pending;
  destroy(block);
  while (!pending.empty()) {
    PendingBlock next = pending.back();
    pending.pop_back();
    next.destroy(next.block);
  }
  t_exit_pending = nullptr;
}

// Doubles the room of `queue` (16 entries at first).
[[gnu::noinline]] void grow_queue(ReleaseQueue& queue) noexcept {
  const std::size_t capacity = queue.capacity == 0 ? 16 : queue.capacity * 2;
  auto* items = new PendingBlock[capacity];
  std::copy(queue.items, queue.items + queue.size, items);
  delete[] queue.items;
  queue.items = items;
  queue.capacity = capacity;
}

// Empties `queue`, giving its room back when it grew past `kKeptCapacity`.
void trim_queue(ReleaseQueue& queue) noexcept {
  queue.size = 0;
  if (queue.capacity > kKeptCapacity) {
    delete[] queue.items;
    queue.items = nullptr;
    queue.capacity = 0;
  }
}

// The outermost release: destroys `block`, then works off the queue.
[[gnu::noinline]] void release_outermost(ReleaseQueue& queue, void* block, DestroyBlock destroy) noexcept {
  if (!queue.linked && !t_queue_gone) {
    if (link_kept(t_queue_link)) {
      queue.linked = true;
    } else {
      t_queue_gone = true;
    }
  }
  if (t_queue_gone) {
    release_after_queue(block, destroy);
    return;
  }
  queue.draining = true;
  destroy(block);
  while (queue.size != 0) {
    const PendingBlock next = queue.items[--queue.size];
    next.destroy(next.block);
  }
  trim_queue(queue);
  queue.draining = false;
}

}  // namespace

void release_block(void* block, DestroyBlock destroy) noexcept {
  // The address is looked up once and kept in a register: the compiler
  // would otherwise look it up again (a call in a module loaded with
  // dlopen) for each field it touches.
  ReleaseQueue* queue_address = &t_queue;
  asm("" : "+r"(queue_address));
  ReleaseQueue& queue = *queue_address;
  if (!queue.draining) {
    release_outermost(queue, block, destroy);
    return;
  }
  if (queue.size == queue.capacity) [[unlikely]] grow_queue(queue);
  queue.items[queue.size++] = PendingBlock{block, destroy};
}

}  // namespace vesk::detail
