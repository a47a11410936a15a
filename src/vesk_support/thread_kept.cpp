// The list of a thread's kept values, drained when the thread ends.
#include "vesk_support/thread_kept.h"

#include <pthread.h>

#include "vesk_support/stop.h"

namespace vesk {
namespace {

// This thread's kept values, newest first. Plain data, so it stays readable
// after the drain below, when a later thread-exit hook may still call in.
struct KeptList {
  KeptLink* head = nullptr;
  bool ended = false;  // the drain began: nothing is linked any more
};

constinit thread_local KeptList t_kept;

// Destroys the kept values of the ending thread whose list is `list`.
void drain_kept(void* list) noexcept {
  KeptList& kept = *static_cast<KeptList*>(list);
  kept.ended = true;
  while (KeptLink* link = kept.head) {
    kept.head = link->next;
    link->drain();
  }
}

// The process's key whose destructor drains a thread's kept values; its
// value, the thread's list, is set with the thread's first kept value.
//
// The C library runs key destructors when a thread ends, after the thread's
// C++ thread-local objects were destroyed (which may still use kept values),
// whichever call made the first kept value: the thread's own, a thread-local
// object's destructor, or another key's destructor (a thread-exit hook). It
// runs them in rounds, at most PTHREAD_DESTRUCTOR_ITERATIONS (4 in glibc),
// each round going through the keys in order: a key set by a destructor runs
// later in the same round when it comes after the setter's key, else in the
// next round. So a first kept value made by a hook is drained in the hook's
// round or the next, but for the limit of this scheme: made in the C
// library's last round by the destructor of a key that comes after this one
// (keys made after it mostly do), it sees no further round and stays until
// the process ends. A hook gets there only by setting its own key again from
// its destructor, round after round. A thread that ends the process (the
// main thread, by `exit`) runs no key destructors: its kept values stay with
// the process.
//
// Made with the first kept value of the process and never deleted: the code
// of its destructor stays loaded while the process runs. When the C library
// has no key left, no thread keeps anything (every borrower works with values
// of its own).
struct DrainKey {
  pthread_key_t key;
  bool made;
  DrainKey() : made(pthread_key_create(&key, &drain_kept) == 0) {}
};

}  // namespace

namespace detail {
[[gnu::cold]] void stop_lent_and_shared() { stop("a thread-kept type is both lent and shared"); }
}  // namespace detail

bool link_kept(KeptLink& link) {
  KeptList& kept = t_kept;
  if (kept.ended) return false;
  if constexpr (kCheckedBuild) {
    for (const KeptLink* linked = kept.head; linked != nullptr; linked = linked->next)
      if (linked == &link) stop("a kept link is already in its thread's list");
  }
  if (kept.head == nullptr) {
    // The thread's first kept value (the list is emptied only by the drain).
    static const DrainKey drain_key;
    if (!drain_key.made || pthread_setspecific(drain_key.key, &kept) != 0) return false;
  }
  link.next = kept.head;
  kept.head = &link;
  return true;
}

}  // namespace vesk
