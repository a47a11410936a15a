// The release queue of the syntax tree's boxes.
#include "vesk_fluent/syntax_tree.h"

#include <utility>

namespace vesk::fluent::detail {

namespace {
struct Pending {
  void* node;
  void (*release)(void*);
};
// The queue of the release running on this thread, if any.
thread_local std::vector<Pending>* running_queue = nullptr;
}  // namespace

void release_deferred(void* node, void (*release)(void*)) {
  if (running_queue != nullptr) {
    running_queue->push_back({node, release});
    return;
  }
  std::vector<Pending> queue;
  running_queue = &queue;
  release(node);
  while (!queue.empty()) {
    Pending next = queue.back();
    queue.pop_back();
    next.release(next.node);
  }
  running_queue = nullptr;
}

}  // namespace vesk::fluent::detail
