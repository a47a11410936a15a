// The release queue behind `release_block`.
#include "vesk_python_ast/release.h"

#include <cstddef>
#include <vector>

namespace vesk::detail {
namespace {

struct PendingBlock {
  void* block;
  DestroyBlock destroy;
};

// Set when this thread's queue has been destroyed (at thread exit). Trivially
// destructible, so it stays readable while the thread's other objects are
// destroyed, one of which may still release a tree.
thread_local bool t_queue_gone = false;

// The blocks waiting for release on this thread. `active` is set while the
// outermost release drains the queue; nested releases only append.
struct ReleaseQueue {
  bool active = false;
  std::vector<PendingBlock> pending;
  ~ReleaseQueue() { t_queue_gone = true; }
};

// A queue that grew past this many entries (a release of a very wide list)
// gives its memory back once drained.
constexpr std::size_t kKeptCapacity = 4096;

thread_local ReleaseQueue t_queue;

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

}  // namespace

void release_block(void* block, DestroyBlock destroy) noexcept {
  if (t_queue_gone) {
    release_after_queue(block, destroy);
    return;
  }
  ReleaseQueue& queue = t_queue;
  if (queue.active) {
    queue.pending.push_back({block, destroy});
    return;
  }
  queue.active = true;
  destroy(block);
  while (!queue.pending.empty()) {
    PendingBlock next = queue.pending.back();
    queue.pending.pop_back();
    next.destroy(next.block);
  }
  if (queue.pending.capacity() > kKeptCapacity) std::vector<PendingBlock>().swap(queue.pending);
  queue.active = false;
}

}  // namespace vesk::detail
