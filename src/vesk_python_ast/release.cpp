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

// The blocks waiting for release on this thread. `active` is set while the
// outermost release drains the queue; nested releases only append.
struct ReleaseQueue {
  bool active = false;
  std::vector<PendingBlock> pending;
};

// A queue that grew past this many entries (a release of a very wide list)
// gives its memory back once drained.
constexpr std::size_t kKeptCapacity = 4096;

thread_local ReleaseQueue t_queue;

}  // namespace

void release_block(void* block, DestroyBlock destroy) noexcept {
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
