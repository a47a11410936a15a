// The list of a thread's kept values, drained when the thread ends.
#include "vesk_support/thread_kept.h"

namespace vesk::detail {
namespace {

// This thread's kept values, newest first. Plain data, so it stays readable
// after the drain below, when a thread-exit hook may still call in.
struct KeptList {
  KeptLink* head = nullptr;
  bool ended = false;  // the drain began: nothing is linked any more
};

constinit thread_local KeptList t_kept;

// Destroys the thread's kept values when the thread ends. Made with the
// thread's first kept value, so that it runs after every thread object made
// later, which may still use kept values while it is destroyed.
struct Drain {
  Drain() = default;
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain() {
    KeptList& kept = t_kept;
    kept.ended = true;
    while (KeptLink* link = kept.head) {
      kept.head = link->next;
      link->drain();
    }
  }
};

}  // namespace

bool link_kept(KeptLink& link) noexcept {
  KeptList& kept = t_kept;
  if (kept.ended) return false;
  thread_local Drain drain;
  (void)drain;
  link.next = kept.head;
  kept.head = &link;
  return true;
}

}  // namespace vesk::detail
