// ThreadKept: storage a thread keeps between calls (buffers, stacks, spare
// blocks, memos), lent to one call at a time or shared by a thread's calls.
#pragma once

#include <memory>
#include <new>
#include <optional>

#include "vesk_support/checked_build.h"

namespace vesk {

/// A piece of a thread's state in the list of those released when the thread
/// ends (intrusive: linking allocates nothing). `ThreadKept` links each kept
/// value; state kept outside it (the syntax tree's node chunk and release
/// queue, whose hot paths read their own thread-local data) links itself.
struct KeptLink {
  void (*drain)();  // releases the state and marks it gone
  KeptLink* next;
};

/// Links `link` into the calling thread's list, all of which is drained
/// together, newest first, when the thread ends (see `ThreadKept` for when).
/// False, and nothing linked, once that drain has begun (the thread is
/// ending): the caller then keeps nothing, since nothing would release it.
/// Also false when the C library has no thread key left for the drain.
/// A link goes into the list once per thread (its owner keeps a mark that
/// it did): linked again, it would close the list into a loop that the
/// drain never leaves, so a checked build (`kCheckedBuild`) stops with "a
/// kept link is already in its thread's list" instead.
bool link_kept(KeptLink& link);

namespace detail {
// Stops with "a thread-kept type is both lent and shared".
[[noreturn]] void stop_lent_and_shared();
}  // namespace detail

/// One `T` per thread, kept between the calls that borrow it, so that a call
/// on a thread that made one before finds its storage grown and allocates
/// nothing new.
///
/// - Lent to one borrower at a time (`lend`). A borrower that finds it lent
///   (a call inside a call on the same thread) or gone (the thread is
///   ending and its kept `T` is already destroyed) is refused; `Scratch`
///   then works with a fresh `T` of its own, which goes when it ends.
/// - Or, for a memo that the calls of a thread (nested ones too) read and
///   extend together, reached without a loan (`shared`). A `T` is either
///   lent or shared, never both: a checked build (`kCheckedBuild`) stops
///   with "a thread-kept type is both lent and shared" when a thread's `T`
///   made by the one is asked for by the other.
/// - Made on the first use and destroyed when the thread ends, together
///   with every other kept value of the thread, whichever call made it: the
///   thread's own, a thread-local object's destructor or a thread-exit hook
///   (a pthread key destructor). The drain is itself a pthread key
///   destructor, set with the thread's first kept value, so it runs after
///   the thread's thread-local objects were destroyed (they may still use
///   kept values), and after a hook that made the first one (the C library
///   runs a key set during a round of key destructors in that round or the
///   next). The limit, stated at that key in `thread_kept.cpp`: a first
///   kept value made in the last round the C library runs
///   (PTHREAD_DESTRUCTOR_ITERATIONS) may see no round after it. A thread
///   that ends the process (`exit`) runs no key destructors: its kept values
///   go with the process.
/// - The slot that holds it is plain data, so it stays readable while the
///   thread ends, in whatever order its parts go: once the thread's kept
///   values went, a loan is refused and `shared` finds none, also for a `T`
///   the thread had not made yet (a call from a later exit hook then keeps
///   nothing, so nothing outlives the thread).
/// - What stays kept is the borrower's decision, with the cap it names where
///   it borrows: `Scratch` trims the kept `T` when the loan ends; a pool of
///   blocks puts back only what its cap allows.
template <class T>
class ThreadKept {
  struct Slot;

 public:
  /// A loan of this thread's `T`, or a refusal (false); returned when it ends.
  class Lease {
   public:
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (value_ != nullptr) slot_.lent = false;
    }

    explicit operator bool() const { return value_ != nullptr; }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class ThreadKept;
    explicit Lease(T* value) : value_(value) {}
    T* value_;
  };

  /// Lends this thread's `T` (made now, on the thread's first use); a
  /// refusal when it is lent already or the thread has ended its kept
  /// values.
  static Lease lend() {
    Slot& slot = slot_;
    if (slot.lent || slot.gone) return Lease(nullptr);
    if (!slot.made && !make(slot, false)) return Lease(nullptr);
    if constexpr (kCheckedBuild) {
      if (slot.shared) detail::stop_lent_and_shared();
    }
    slot.lent = true;
    return Lease(value(slot));
  }

  /// This thread's `T` (made now, on the thread's first use), or null once
  /// the thread has ended its kept values. For memos: every call on the
  /// thread, nested ones too, reads and extends the same `T`.
  static T* shared() {
    Slot& slot = slot_;
    if (slot.gone) return nullptr;
    if (!slot.made && !make(slot, true)) return nullptr;
    if constexpr (kCheckedBuild) {
      if (!slot.shared) detail::stop_lent_and_shared();
    }
    return value(slot);
  }

  /// The thread's `T` while it is free, else a fresh `T` of this object's
  /// own. When the object ends, `trim` (if any) decides what of a kept `T`
  /// stays for the next call: it empties it, and drops what grew past the
  /// borrower's cap.
  class Scratch {
   public:
    using Trim = void (*)(T&);

    explicit Scratch(Trim trim = nullptr) : lease_(lend()), trim_(trim) {
      if (!lease_) own_.emplace();
    }
    ~Scratch() {
      if (lease_ && trim_ != nullptr) trim_(*lease_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    T& operator*() { return lease_ ? *lease_ : *own_; }
    T* operator->() { return &**this; }
    /// Whether this is the thread's kept `T` (false: a fresh one).
    bool kept() const { return static_cast<bool>(lease_); }

   private:
    Lease lease_;
    std::optional<T> own_;
    Trim trim_;
  };

 private:
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
    bool made;    // `bytes` holds a T
    bool lent;    // a Lease holds it
    bool gone;    // the thread ended its kept values: nothing is lent any more
    bool linked;  // `link` is in the thread's list of kept values
    bool shared;  // `bytes` was made by `shared`, not `lend`
    KeptLink link;
  };

  static T* value(Slot& slot) { return std::launder(reinterpret_cast<T*>(slot.bytes)); }

  // Destroys the thread's `T` when the thread ends.
  static void drain() {
    Slot& slot = slot_;
    slot.gone = true;
    if (slot.made) value(slot)->~T();
    slot.made = false;
  }

  // Makes the thread's `T` for `shared` (else for `lend`), linked first so
  // that the thread's end destroys it; false, making none, once the thread
  // has ended its kept values.
  [[gnu::noinline]] static bool make(Slot& slot, bool shared) {
    if (!slot.linked) {
      slot.link.drain = &drain;
      if (!link_kept(slot.link)) {
        slot.gone = true;
        return false;
      }
      slot.linked = true;
    }
    ::new (static_cast<void*>(slot.bytes)) T();
    slot.made = true;
    slot.shared = shared;
    return true;
  }

  static constinit inline thread_local Slot slot_{};
};

/// This thread's memo `T`, shared by its calls as `ThreadKept::shared` is,
/// on the heap: made at the thread's first use (a thread that never uses it
/// keeps one null pointer), for a memo too large to keep in thread-local
/// storage. Null once the thread has ended its kept values.
template <class T>
T* thread_memo() {
  std::unique_ptr<T>* kept = ThreadKept<std::unique_ptr<T>>::shared();
  if (kept == nullptr) return nullptr;
  if (*kept == nullptr) *kept = std::make_unique<T>();
  return kept->get();
}

}  // namespace vesk
