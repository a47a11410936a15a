// OnceGuard: a step that a const object leaves for its first reader, run
// once however many threads read at once, and passed by later readers
// without a lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace vesk {

/// Guards one pending step of a value that const readers may finish (a
/// table built or indexed at its first lookup). `run` performs the step
/// exactly once while the guard is pending, also when several threads call
/// it at once: each returns after the step has finished, and sees what it
/// wrote. Once done, `run` costs one acquire load.
///
/// A default guard has no step pending; `armed()` makes one that has.
/// `arm` sets a step pending again: a writer's call, never while a reader
/// may run the step. A copy is pending when the original is (it runs its
/// own step; the original's state is not shared); a moved-from guard has
/// no step pending. The state lives on the heap, so the guard moves.
class OnceGuard {
 public:
  OnceGuard() = default;
  OnceGuard(const OnceGuard& other) {
    if (other.pending()) arm();
  }
  OnceGuard& operator=(const OnceGuard& other) {
    if (this != &other) {
      state_.reset();
      if (other.pending()) arm();
    }
    return *this;
  }
  OnceGuard(OnceGuard&&) noexcept = default;
  OnceGuard& operator=(OnceGuard&&) noexcept = default;

  /// A guard with its step pending.
  static OnceGuard armed() {
    OnceGuard guard;
    guard.arm();
    return guard;
  }

  /// Sets the step pending (again).
  void arm() { state_ = std::make_unique<State>(); }

  /// Whether the step is pending: armed and not yet run to its end.
  bool pending() const { return state_ != nullptr && !state_->done.load(std::memory_order_acquire); }

  /// Runs `step` unless it ran already or nothing is pending.
  template <class Step>
  void run(Step&& step) const {
    if (!pending()) return;
    std::call_once(state_->once, [&] {
      step();
      state_->done.store(true, std::memory_order_release);
    });
  }

 private:
  struct State {
    std::once_flag once;
    std::atomic<bool> done{false};
  };
  std::unique_ptr<State> state_;
};

}  // namespace vesk
