// ThreadKept: storage a thread keeps between calls (buffers, stacks, spare
// blocks), lent to one call at a time.
#pragma once

#include <new>
#include <optional>

namespace vesk {

/// One `T` per thread, kept between the calls that borrow it, so that a call
/// on a thread that made one before finds its storage grown and allocates
/// nothing new.
///
/// - Lent to one borrower at a time (`lend`). A borrower that finds it lent
///   (a call inside a call on the same thread) or gone (the thread is
///   ending and its kept `T` is already destroyed) is refused; `Scratch`
///   then works with a fresh `T` of its own, which goes when it ends.
/// - Made on the first loan and destroyed when the thread ends. The slot
///   that holds it is plain data, so it stays readable while the thread's
///   other objects are destroyed, in whatever order: a loan asked for after
///   the `T` went is refused.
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

  /// Lends this thread's `T` (made now, on the thread's first loan); a
  /// refusal when it is lent already or the thread has ended its kept
  /// storage.
  static Lease lend() {
    Slot& slot = slot_;
    if (slot.lent || slot.gone) return Lease(nullptr);
    if (!slot.made) make(slot);
    slot.lent = true;
    return Lease(std::launder(reinterpret_cast<T*>(slot.bytes)));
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
    bool made;  // `bytes` holds a T
    bool lent;  // a Lease holds it
    bool gone;  // the thread ended its kept storage: nothing is lent any more
  };

  // Destroys the thread's `T` when the thread ends.
  struct Drain {
    Drain() = default;
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    ~Drain() {
      Slot& slot = slot_;
      slot.gone = true;
      if (slot.made) std::launder(reinterpret_cast<T*>(slot.bytes))->~T();
      slot.made = false;
    }
  };

  [[gnu::noinline]] static void make(Slot& slot) {
    ::new (static_cast<void*>(slot.bytes)) T();
    slot.made = true;
    thread_local Drain drain;  // registered with the first T of the thread
    (void)drain;
  }

  static constinit inline thread_local Slot slot_{};
};

}  // namespace vesk
